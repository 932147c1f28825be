#include "CliTestSupport.h"

#include "contacts/XmlConfig.h"

using CliTest::Outcome;
namespace fs = std::filesystem;

namespace {

// The user's own identity when the data around it is lost: the settings
// file, the certificate store, or both the store and the copies of earlier
// own certificates. The key file alone makes the user the owner.
class OwnIdentityData : public CliTest::CliFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(init("Alice").status, 0);
        ASSERT_EQ(run({ "import", keyFile("Bob", 7).string() }).status, 0);
        CertTest::writeBytes(work() / "note.txt", "for Alice");
        ASSERT_EQ(run({ "encrypt", "-o", package().string(), "--self", "-r", "Bob", (work() / "note.txt").string() }).status, 0);
    }

    fs::path package() const { return work() / "note.pxa"; }
    fs::path dataHome() const { return dataFolder().parent_path(); }

    // Decrypts the package into a new folder; the text of the file it holds.
    std::string decrypt(const std::string& folder)
    {
        const fs::path target = work() / folder;
        fs::create_directories(target);
        const Outcome opened = run({ "decrypt", package().string(), "-d", target.string() });
        EXPECT_EQ(opened.status, 0) << opened.err;
        for (const auto& entry : fs::recursive_directory_iterator(target))
            if (entry.is_regular_file()) {
                const std::vector<uint8_t> bytes = CertTest::readBytes(entry.path());
                return std::string(bytes.begin(), bytes.end());
            }
        return {};
    }

    std::u16string ownerSetting() const
    {
        PxaUtils::XmlConfig config;
        EXPECT_TRUE(config.load(PxaUtils::fromUtf8((dataFolder() / "PxaCfg.xml").string())).ok());
        return config.getString(PxaUtils::ConfigKey::OwnerName);
    }
};

TEST_F(OwnIdentityData, WithoutTheSettingsFileAliceIsStillTheOwner)
{
    for (const char* settings : { "", "<Configuration><OwnerName>Bob</OwnerName></Configuration>" }) {
        SCOPED_TRACE(settings);
        if (*settings)
            CertTest::writeBytes(dataFolder() / "PxaCfg.xml", settings); // names a contact without a key
        else
            fs::remove(dataFolder() / "PxaCfg.xml");
        const Outcome listed = run({ "contacts" });
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_NE(listed.out.find("Alice\t*"), std::string::npos) << listed.out;
        EXPECT_NE(listed.out.find("Bob\t-"), std::string::npos) << listed.out;
        EXPECT_EQ(ownerSetting(), u"Alice");

        const Outcome removed = run({ "remove", "Alice" });
        EXPECT_EQ(removed.status, 1);
        EXPECT_NE(removed.err.find("is your own contact"), std::string::npos) << removed.err;
        EXPECT_EQ(decrypt(*settings ? "wrong" : "lost"), "for Alice");
    }
}

TEST_F(OwnIdentityData, AnIdentityMadeAgainAfterALostStoreOpensOlderPackages)
{
    const fs::path keys = dataHome() / "Parcelix Keys";
    const auto keyFiles = [&keys] {
        std::vector<std::vector<uint8_t>> files;
        for (const auto& entry : fs::directory_iterator(keys))
            files.push_back(CertTest::readBytes(entry.path()));
        return files;
    };
    const auto keysBefore = keyFiles();

    // First only the store and the contact list go; then the copies of the
    // earlier own certificates as well, so the certificate the package names
    // is known nowhere and only the key can tell.
    for (const bool copiesLost : { false, true }) {
        SCOPED_TRACE(copiesLost ? "store and copies lost" : "store lost");
        fs::remove_all(dataHome() / "Parcelix Certificate Store");
        fs::remove_all(dataFolder());
        if (copiesLost)
            fs::remove_all(dataHome() / "Parcelix Own Certificates");
        const Outcome made = run({ "init", "Alice" }); // no seeding: the key file is still there
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(keyFiles(), keysBefore);
        EXPECT_NE(run({ "contacts" }).out.find("Alice\t*"), std::string::npos);
        EXPECT_EQ(decrypt(copiesLost ? "again2" : "again1"), "for Alice");
    }

    // Someone else of the same name, with another key, is still refused.
    fs::remove_all(dataHome());
    ASSERT_EQ(run({ "init", "Alice" }).status, 0);
    const Outcome other = run({ "decrypt", package().string(), "-d", work().string() });
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("You are not in the list of recipients"), std::string::npos) << other.err;
}

} // namespace
