#include "CliTestSupport.h"

#include "contacts/XmlConfig.h"
#include "core/Utf.h"

#include <openssl/evp.h>

using CliTest::Outcome;

namespace {

class SigningCommands : public CliTest::CliFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(init("Alice").status, 0);
        const std::filesystem::path file = work() / "docs" / "a.txt";
        std::filesystem::create_directories(file.parent_path());
        CertTest::writeBytes(file, "first\n");
    }

    Outcome encrypt(const std::string& package, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args { "encrypt", "-qo", (work() / package).string(), "--self" };
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back((work() / "docs").string());
        return run(args);
    }

    // Decrypts into a fresh folder named after the package.
    Outcome decrypt(const std::string& package, std::vector<std::string> extra = {})
    {
        const std::filesystem::path destination = work() / ("out-" + package);
        // Succeeds on an existing folder too, so a second decrypt of the same package shares the
        // first one's folder unless the test removes it in between.
        std::filesystem::create_directories(destination);
        std::vector<std::string> args { "decrypt", (work() / package).string(), "-d", destination.string() };
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }

    bool extracted(const std::string& package) const
    {
        // Files are stored under their full path without the root: with work() at /tmp/w this
        // looks for out-p.pxa/tmp/w/docs/a.txt inside it.
        return std::filesystem::exists(work() / ("out-" + package) / work().relative_path() / "docs" / "a.txt");
    }
    bool nothingExtracted(const std::string& package) const
    {
        // is_empty throws if the folder does not exist, so decrypt() has to run first.
        return std::filesystem::is_empty(work() / ("out-" + package));
    }
};

TEST_F(SigningCommands, PackagesAreSignedByDefaultAndInfoAndDecryptNameTheSigner)
{
    ASSERT_EQ(encrypt("p.pxa").status, 0);
    const Outcome info = run({ "info", (work() / "p.pxa").string() });
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(CliTest::withoutSigningDate(info.out).find(
                  "Signature: Signed by Alice. Not yet checked against the content.\n"), std::string::npos)
        << info.out;
    EXPECT_TRUE(std::regex_search(info.out, std::regex("\nSigned on: \\d{4}-\\d\\d-\\d\\dT[0-9:]{8}[+-][0-9:]{5}\n")))
        << info.out;
    // The fingerprint in the one form the contacts command prints too.
    const Outcome contacts = run({ "contacts" });
    // The fourth field of the line.
    size_t field = 0;
    for (int tabs = 0; tabs < 3; ++tabs)
        field = contacts.out.find('\t', field) + 1;
    const std::string hex = contacts.out.substr(field, 64);
    EXPECT_TRUE(std::regex_match(hex, std::regex("[0-9a-f]{64}"))) << contacts.out;
    EXPECT_NE(info.out.find("Signer's fingerprint: " + hex + "\n"), std::string::npos) << info.out;

    const Outcome required = decrypt("p.pxa", { "--require-signature" });
    EXPECT_EQ(required.status, 0) << required.err;
    EXPECT_EQ(CliTest::withoutSigningDate(required.err), "parcelix-cli: signature: Signed by Alice.\n");
    EXPECT_TRUE(extracted("p.pxa"));
}

TEST_F(SigningCommands, NoSignAndTheSettingMakeUnsignedPackagesThatARequiredSignatureRefuses)
{
    // Made while the settings still ask for signing, so the option alone leaves this package
    // unsigned. setting.pxa below gets no option and depends on the stored setting.
    ASSERT_EQ(encrypt("option.pxa", { "--no-sign" }).status, 0);
    PxaUtils::XmlConfig config;
    ASSERT_TRUE(config.load(PxaUtils::fromUtf8((dataFolder() / "PxaCfg.xml").string())).ok());
    // config is a local object and is not saved separately, so setBool must have written the file
    // by the time the next run reads it.
    ASSERT_TRUE(config.setBool(PxaUtils::ConfigKey::SignPackages, false));
    ASSERT_EQ(encrypt("setting.pxa").status, 0);

    for (const std::string package : { "option.pxa", "setting.pxa" }) {
        SCOPED_TRACE(package);
        const Outcome info = run({ "info", (work() / package).string() });
        EXPECT_NE(info.out.find("Signature: This package is not signed: its sender cannot be confirmed.\n"),
            std::string::npos) << info.out;

        const Outcome refused = decrypt(package, { "--require-signature" });
        EXPECT_EQ(refused.status, 3);
        EXPECT_NE(refused.err.find("error: This package is not signed: its sender cannot be confirmed. Nothing was "
                                   "extracted."), std::string::npos) << refused.err;
        EXPECT_TRUE(nothingExtracted(package));

        const std::filesystem::path again = work() / ("out-" + package);
        std::filesystem::remove_all(again);
        const Outcome opened = decrypt(package, { "--quiet" });
        EXPECT_EQ(opened.status, 0);
        EXPECT_EQ(opened.err, "parcelix-cli: warning: This package is not signed: its sender cannot be confirmed.\n")
            << "not even --quiet hides it";
        EXPECT_TRUE(extracted(package));
    }
}

TEST_F(SigningCommands, AChangedSignatureHidesTheSignerFromInfoAndIsRefusedByDecrypt)
{
    ASSERT_EQ(encrypt("p.pxa").status, 0);
    std::vector<uint8_t> bytes = CertTest::readBytes(work() / "p.pxa");
    // A byte inside the first outer entry's data (the signature), the
    // package's digest made right again.
    const size_t nameLength = bytes[40] | bytes[41] << 8;
    bytes[32 + 20 + nameLength + 40] ^= 1;
    unsigned int length = 0;
    EVP_Digest(bytes.data() + 20, bytes.size() - 20, bytes.data() + 4, &length, EVP_md5(), nullptr);
    CertTest::writeBytes(work() / "p.pxa", std::string(bytes.begin(), bytes.end()));

    // Information reports no failure of its own.
    const Outcome info = run({ "info", (work() / "p.pxa").string() });
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Signature: The signer is shown when you decrypt the package.\n"), std::string::npos)
        << info.out;
    const Outcome json = run({ "info", "--json", (work() / "p.pxa").string() });
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"state\": \"not-shown\""), std::string::npos) << json.out;
    // Decrypt tells it as any other damage.
    const Outcome refused = decrypt("p.pxa");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "parcelix-cli: error: This file is not a valid Parcelix package file.\n");
    EXPECT_TRUE(nothingExtracted("p.pxa"));
}

} // namespace
