// parcelix-cli with the key on a real PKCS#11 token (SoftHSM2): init --token,
// one login and one private-key operation per opening and per signed
// creation, the PIN through --pin-fd, and the clear states of a wrong PIN and
// an absent token, which change nothing in the data home.

#include "CliTestSupport.h"

#include "engine/support/SoftHsmToken.h"

#include "certstore/CertStore.h"
#include "core/Utf.h"
#include "identity/KeyContainer.h"
#include "token/TokenRsaKey.h"

#include <map>
#include <csignal>
#include <sys/wait.h>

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

// A reader's PIN pad and a blocked PIN through the real program, from a
// module that forwards to SoftHSM with those token flags.
TEST_F(TokenCommands, APinPadTakesThePinAndABlockedPinIsTold)
{
    const ScopedEnv target("PXA_TEST_TOKEN_TARGET", TokenTest::softHsmModule());
    const std::string uri = "'" + token.uri(PXA_TEST_TOKEN_MODULE) + "'";
    ASSERT_EQ(program("init --token " + uri + " Alice --pin-fd 3 3<pin").status, 0);
    ASSERT_EQ(program("encrypt -qo p.pxa --self --no-sign docs").status, 0);
    fs::create_directories(work() / "out");
    {
        const ScopedEnv flags("PXA_TEST_TOKEN_FLAGS", std::to_string(CKF_PROTECTED_AUTHENTICATION_PATH));
        const ScopedEnv pad("PXA_TEST_TOKEN_PAD_PIN", TokenTest::UserPin);
        const Outcome opened = program("decrypt p.pxa -d out </dev/null");
        EXPECT_EQ(opened.status, 0) << opened.out;
        EXPECT_NE(opened.out.find("Enter your PIN on the reader."), std::string::npos) << opened.out;
    }
    const auto before = snapshot(CliTest::CliFixture::dataFolder().parent_path());
    const ScopedEnv flags("PXA_TEST_TOKEN_FLAGS", std::to_string(CKF_USER_PIN_LOCKED));
    fs::remove_all(work() / "out");
    fs::create_directories(work() / "out");
    const Outcome blocked = program("decrypt p.pxa -d out --pin-fd 3 3<pin");
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.out.find("The PIN of 'Alice Card' is blocked. Unblock it with the tool of your card's issuer."),
        std::string::npos)
        << blocked.out;
    EXPECT_TRUE(fs::is_empty(work() / "out"));
    EXPECT_EQ(snapshot(CliTest::CliFixture::dataFolder().parent_path()), before);
}

// A backup of an earlier file key of the same identity moves the identity
// off the token once --force answers the question; nothing on the token
// changes, the token's certificate stays among the earlier own ones, and a
// restore killed at any step is finished by running it again.
TEST_F(TokenCommands, RestoringAFileKeyBackupMovesTheIdentityOffTheToken)
{
    const fs::path home = CliTest::CliFixture::dataFolder().parent_path();
    CertTest::writeBytes(work() / "passphrase", "tiger lily 7\ntiger lily 7\n");
    ASSERT_EQ(init("Alice").status, 0);
    ASSERT_EQ(program("encrypt -qo from-file.pxa --self docs").status, 0);
    ASSERT_EQ(program("backup alice.p12 <passphrase").status, 0);
    fs::remove_all(home);
    ASSERT_EQ(program("init --token " + quotedUri() + " Alice --pin-fd 3 3<pin").status, 0);
    ASSERT_EQ(program("encrypt -qo from-token.pxa --self docs --pin-fd 3 3<pin").status, 0);
    const std::vector<uint8_t> tokenCertificate = PxaUtils::CertStore::findByCommonName(u"Alice").der();
    const auto token = [this] { return snapshot(this->token.tokens()); };
    auto tokenBefore = token();
    const auto homeBefore = snapshot(home);

    // The question: without --force nothing changes.
    const Outcome asked = program("restore alice.p12 <passphrase");
    EXPECT_EQ(asked.status, 1);
    EXPECT_NE(asked.out.find("the key of your identity 'Alice' is on the smart card or token 'Alice Card'; restoring "
                             "this backup moves your identity off the token"),
        std::string::npos)
        << asked.out;
    EXPECT_NE(asked.out.find("hint: --force moves it"), std::string::npos) << asked.out;
    EXPECT_EQ(snapshot(home), homeBefore);

    // Without the contacts the token record still holds the name: refused
    // before anything is written.
    const fs::path saved = work() / "saved-home";
    fs::copy(home, saved, fs::copy_options::recursive);
    fs::remove_all(home / "Parcelix");
    fs::remove_all(home / "Parcelix Certificate Store");
    const Outcome orphan = program("restore --force alice.p12 <passphrase");
    EXPECT_EQ(orphan.status, 1);
    EXPECT_NE(orphan.out.find("a different key is already kept under the backup's name"), std::string::npos)
        << orphan.out;
    EXPECT_FALSE(fs::exists(home / "Parcelix" / "RecipientsList.xml"));

    const auto movedAndOpens = [&](const std::string& when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(PxaUtils::KeyContainer::isOnToken(u"Alice"));
        fs::remove_all(work() / "out");
        fs::create_directories(work() / "out");
        // The file key opens the packages made for it, with the token away.
        this->token.unplug();
        const Outcome opened = program("decrypt from-file.pxa -d out");
        EXPECT_EQ(opened.status, 0) << opened.out;
        EXPECT_NE(CliTest::withoutSigningDate(opened.out).find("Signed by Alice."), std::string::npos) << opened.out;
        this->token.plugIn();
        EXPECT_EQ(token(), tokenBefore);
        const Outcome listed = program("contacts");
        EXPECT_EQ(listed.status, 0) << listed.out;
        EXPECT_EQ(listed.out.find("warning"), std::string::npos) << listed.out;
        std::vector<PxaUtils::CertItem> items;
        EXPECT_TRUE(PxaUtils::CertStore::listStoreItems(items).ok());
        ASSERT_EQ(items.size(), 1u);
        EXPECT_NE(items[0].certificate().der(), tokenCertificate);
    };

    // Killed at each step that writes: running the restore again finishes it.
    int killed = 0;
    for (int step = 1; step < 30; ++step) {
        fs::remove_all(home);
        fs::copy(saved, home, fs::copy_options::recursive);
        const int stopped = TokenTest::shell("cd '" + work().string() + "' && PARCELIX_TEST_KILL_AT_STEP="
            + std::to_string(step) + " '" + PXA_CLI_PATH + "' restore --force alice.p12 <passphrase >/dev/null 2>&1");
        // The shell reports its child's SIGKILL as 128 + 9.
        if (!WIFEXITED(stopped) || WEXITSTATUS(stopped) != 128 + SIGKILL) {
            EXPECT_EQ(stopped, 0) << "at step " << step;
            break;
        }
        ++killed;
        EXPECT_EQ(token(), tokenBefore) << "killed at step " << step;
        // Right after the kill: still on the token, whose package opens; or
        // the backup's key is in place and its package opens, or the command
        // says to restore from the backup.
        fs::remove_all(work() / "out");
        fs::create_directories(work() / "out");
        if (PxaUtils::KeyContainer::isOnToken(u"Alice")) {
            EXPECT_EQ(program("decrypt from-token.pxa -d out --pin-fd 3 3<pin").status, 0) << "step " << step;
            // The login is the token's own bookkeeping, not the restore's.
            tokenBefore = token();
        } else {
            const Outcome early = program("decrypt from-file.pxa -d out");
            EXPECT_TRUE(early.status == 0 || early.out.find("Restore your key from your key backup") != std::string::npos)
                << "step " << step << ": " << early.out;
        }
        // Stopped after its last step, the move is done and the identity exists.
        const Outcome again = program("restore --force alice.p12 <passphrase");
        EXPECT_TRUE(again.status == 0 || again.out.find("your identity already exists: 'Alice'") != std::string::npos)
            << "killed at step " << step << ": " << again.out;
        movedAndOpens("killed at step " + std::to_string(step));
    }
    EXPECT_GT(killed, 3);

    const Outcome moved = program("restore --force alice.p12 <passphrase");
    EXPECT_EQ(moved.status, 1) << "once moved, the identity exists: " << moved.out;
    fs::remove_all(home);
    fs::copy(saved, home, fs::copy_options::recursive);
    const Outcome done = program("restore --force alice.p12 <passphrase");
    EXPECT_EQ(done.status, 0) << done.out;
    EXPECT_NE(done.out.find("Restored your identity 'Alice' from the backup: its key is no longer on a smart card or "
                            "token."),
        std::string::npos)
        << done.out;
    movedAndOpens("moved at once");
    // The token's certificate stays among the earlier own ones; a package
    // made only for the key on the token no longer opens.
    bool kept = false;
    for (const auto& file : fs::directory_iterator(home / "Parcelix Own Certificates"))
        kept = kept || CertTest::readBytes(file.path()) == tokenCertificate;
    EXPECT_TRUE(kept);
    EXPECT_EQ(program("decrypt from-token.pxa -d out").status, 1);
    std::cerr << "restore --force: killed at " << killed << " steps\n";
}

} // namespace
