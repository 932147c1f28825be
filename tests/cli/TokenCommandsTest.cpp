// parcelix-cli with the key on a real PKCS#11 token (SoftHSM2): init --token,
// one login and one private-key operation per opening and per signed
// creation, the PIN through --pin-fd, and the clear states of a wrong PIN and
// an absent token, which change nothing in the data home.

#include "CliTestSupport.h"

#include "engine/support/SoftHsmToken.h"

#include "core/Utf.h"
#include "token/TokenRsaKey.h"

#include <map>

using CliTest::Outcome;
namespace fs = std::filesystem;

namespace {

std::map<std::string, std::vector<uint8_t>> snapshot(const fs::path& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = CertTest::readBytes(entry.path());
    return files;
}

class TokenCommands : public CliTest::CliFixture {
protected:
    void SetUp() override
    {
        if (!token.ready())
            GTEST_SKIP() << "SoftHSM2 (softhsm2-util) is not installed";
        const fs::path file = work() / "docs" / "a.txt";
        fs::create_directories(file.parent_path());
        CertTest::writeBytes(file, std::string(300000, 'x'));
        CertTest::writeBytes(work() / "pin", std::string(TokenTest::UserPin) + "\n");
        CertTest::writeBytes(work() / "wrong-pin", "000000\n");
    }

    // The program itself, with `arguments` (shell words); its exit status and
    // everything it printed.
    Outcome program(const std::string& arguments)
    {
        const std::string out = TokenTest::shellOutput(
            "cd '" + work().string() + "' && '" + PXA_CLI_PATH + "' " + arguments + " 2>&1; echo \"exit=$?\"");
        const size_t mark = out.rfind("exit=");
        Outcome outcome;
        outcome.status = mark == std::string::npos ? -1 : std::stoi(out.substr(mark + 5));
        outcome.out = out.substr(0, mark);
        return outcome;
    }

    std::string quotedUri() const { return "'" + token.uri() + "'"; }

    TokenTest::SoftHsm token;
};

TEST_F(TokenCommands, OneLoginAndOneTokenOperationPerOpeningAndPerSignedCreation)
{
    TokenTest::InstalledPin pin;
    Outcome made = run({ "init", "--token", token.uri(), "Alice" });
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("Created your identity 'Alice' with its key on 'Alice Card'"), std::string::npos) << made.out;
    EXPECT_EQ(pin->asked, 1);

    pin->asked = 0;
    unsigned long before = PxaUtils::tokenKeyOperations();
    made = run({ "encrypt", "-qo", (work() / "p.pxa").string(), "--self", (work() / "docs").string() });
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(pin->asked, 1);
    EXPECT_EQ(PxaUtils::tokenKeyOperations() - before, 1u);

    // Package information does not touch the token.
    pin->asked = 0;
    const Outcome info = run({ "info", (work() / "p.pxa").string() });
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("The signer is shown when you decrypt the package."), std::string::npos) << info.out;
    EXPECT_EQ(pin->asked, 0);

    before = PxaUtils::tokenKeyOperations();
    fs::create_directories(work() / "out");
    const Outcome opened = run({ "decrypt", (work() / "p.pxa").string(), "-d", (work() / "out").string() });
    ASSERT_EQ(opened.status, 0) << opened.err;
    EXPECT_NE(CliTest::withoutSigningDate(opened.err).find("Signed by Alice."), std::string::npos) << opened.err;
    EXPECT_EQ(pin->asked, 1);
    EXPECT_EQ(PxaUtils::tokenKeyOperations() - before, 1u);

    // Encrypting for oneself without signing needs no token at all.
    token.unplug();
    pin->asked = 0;
    made = run({ "encrypt", "-qo", (work() / "q.pxa").string(), "--self", "--no-sign", (work() / "docs").string() });
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(pin->asked, 0);
    token.plugIn();
}

TEST_F(TokenCommands, PinFromADescriptorAndTheClearStatesChangeNothing)
{
    EXPECT_EQ(program("init --token " + quotedUri() + " Alice --pin-fd 3 3<wrong-pin").status, 1);
    Outcome made = program("init --token " + quotedUri() + " Alice --pin-fd 3 3<pin");
    ASSERT_EQ(made.status, 0) << made.out;
    made = program("--pin-fd 3 encrypt -qo p.pxa --self docs 3<pin");
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_EQ(made.out, "");

    // A wrong PIN while signing: the package is made unsigned, and the
    // warning says why.
    const Outcome unsignedMade = program("--pin-fd 3 encrypt -qo q.pxa --self docs 3<wrong-pin");
    EXPECT_EQ(unsignedMade.status, 0) << unsignedMade.out;
    EXPECT_NE(unsignedMade.out.find("The package was not signed: your private key is not at hand. The PIN is wrong."),
        std::string::npos)
        << unsignedMade.out;

    const Outcome fromStdin = program("decrypt p.pxa -d . --pin-fd 0 <pin");
    EXPECT_EQ(fromStdin.status, 2);
    EXPECT_NE(fromStdin.out.find("never read from the standard input"), std::string::npos) << fromStdin.out;

    const auto before = snapshot(CliTest::CliFixture::dataFolder().parent_path());
    fs::create_directories(work() / "out");
    const Outcome wrong = program("decrypt p.pxa -d out --pin-fd 3 3<wrong-pin");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.out.find("The PIN is wrong."), std::string::npos) << wrong.out;
    token.unplug();
    const Outcome away = program("decrypt p.pxa -d out --pin-fd 3 3<pin");
    EXPECT_EQ(away.status, 1);
    EXPECT_NE(away.out.find("Insert the smart card or token 'Alice Card' that holds your key."), std::string::npos)
        << away.out;
    token.plugIn();
    EXPECT_TRUE(fs::is_empty(work() / "out"));
    EXPECT_EQ(snapshot(CliTest::CliFixture::dataFolder().parent_path()), before);

    // The key stays on its token: no backup, no keyring protection.
    const Outcome backup = program("backup alice.p12 </dev/null");
    EXPECT_EQ(backup.status, 1);
    EXPECT_NE(backup.out.find("your key is on the smart card or token 'Alice Card' and cannot be backed up"),
        std::string::npos)
        << backup.out;
    const Outcome protect = program("protect-key");
    EXPECT_EQ(protect.status, 1);
    EXPECT_NE(protect.out.find("your key is on the smart card or token 'Alice Card'"), std::string::npos) << protect.out;
    EXPECT_EQ(snapshot(CliTest::CliFixture::dataFolder().parent_path()), before);

    const Outcome again = program("init --token " + quotedUri() + " Alice --pin-fd 3 3<pin");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.out.find("your identity already exists: 'Alice'"), std::string::npos) << again.out;
}

TEST_F(TokenCommands, APackageSignedOnTheTokenIsVerifiedInAnotherDataHome)
{
    ASSERT_EQ(program("init --token " + quotedUri() + " Alice --pin-fd 3 3<pin").status, 0);
    ASSERT_EQ(program("export Alice alice.pxak").status, 0);
    const std::string bob = "XDG_DATA_HOME='" + (work() / "bob").string() + "' ";
    ASSERT_EQ(TokenTest::shell("cd '" + work().string() + "' && " + bob + "'" + PXA_CLI_PATH
                  + "' init Bob >/dev/null && " + bob + "'" + PXA_CLI_PATH + "' export Bob bob.pxak >/dev/null && "
                  + bob + "'" + PXA_CLI_PATH + "' import alice.pxak >/dev/null"),
        0);
    ASSERT_EQ(program("import bob.pxak").status, 0);
    ASSERT_EQ(program("encrypt -qo for-bob.pxa -r Bob docs --pin-fd 3 3<pin").status, 0);

    fs::create_directories(work() / "bob-out");
    const std::string out = TokenTest::shellOutput("cd '" + work().string() + "' && " + bob + "'" + PXA_CLI_PATH
        + "' decrypt for-bob.pxa -d bob-out 2>&1");
    EXPECT_NE(CliTest::withoutSigningDate(out).find("Signed by Alice."), std::string::npos) << out;
}

} // namespace
