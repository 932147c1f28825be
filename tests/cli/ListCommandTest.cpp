// list reads a package as decrypt does: the same checks and answers, the
// signer told alike, and nothing written anywhere.

#include "CliTestSupport.h"
#include "PackageBytes.h"

#include "certstore/CertStore.h"
#include "crypto/Envelope.h"

#include <cstdlib>
#include <set>
#include <sys/wait.h>

using CliTest::Outcome;

namespace {

using namespace CliTest::PackageBytes;

const std::string Damaged = "parcelix-cli: error: This file is not a valid Parcelix package file.\n";

class ListingPackages : public CliTest::CliFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(init("Alice").status, 0);
        for (const auto& [name, text] : { std::pair { "a.txt", "first\n" }, std::pair { "b.txt", "second file\n" } }) {
            const std::filesystem::path file = work() / "src" / "docs" / name;
            std::filesystem::create_directories(file.parent_path());
            CertTest::writeBytes(file, text);
        }
        // Back to the folder the test started in afterwards, for the tests
        // that run after it in the same process.
        previousFolder = std::filesystem::current_path();
        ASSERT_EQ(::chdir((work() / "src").c_str()), 0);
        ASSERT_EQ(run({ "encrypt", "-qo", package().string(), "--self", "docs" }).status, 0);
        entries = entriesOf(CertTest::readBytes(package()));
    }
    void TearDown() override
    {
        if (!previousFolder.empty())
            EXPECT_EQ(::chdir(previousFolder.c_str()), 0);
    }

    std::filesystem::path package() const { return work() / "p.pxa"; }

    std::filesystem::path previousFolder;

    void writePackage(const std::vector<OuterEntry>& changed) const
    {
        const Bytes bytes = packageOf(changed);
        CertTest::writeBytes(package(), std::string(bytes.begin(), bytes.end()));
    }

    Outcome decrypt()
    {
        const std::filesystem::path destination = work() / "out";
        std::filesystem::remove_all(destination);
        std::filesystem::create_directories(destination);
        return run({ "decrypt", package().string(), "-d", destination.string() });
    }

    // Every path under the test's folders: list must not add any, not even
    // in the temporary folder.
    std::set<std::string> everything() const
    {
        std::set<std::string> paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(work().parent_path()))
            paths.insert(entry.path().string());
        return paths;
    }

    std::vector<OuterEntry> entries;
};

TEST_F(ListingPackages, ListRefusesWhatDecryptRefuses)
{
    // A recipient renames a file and encrypts the changed content again
    // under the same session key, with both MD5 digests right.
    ASSERT_TRUE(PxaUtils::CertStore::setOwnSubject(u"Alice"));
    std::vector<OuterEntry> renamed = entries;
    const Bytes& envelope = entryWithFlags(renamed, 2)->data;
    const std::unique_ptr<PxaUtils::SessionKey> key = PxaUtils::readEnvelope(envelope.data(), envelope.size());
    ASSERT_TRUE(key);
    OuterEntry* cipher = entryWithFlags(renamed, 1);
    Bytes inner = aes(false, *key, cipher->data, true);
    const Bytes a { 'a', 0, '.', 0, 't', 0 };
    const auto at = std::search(inner.begin(), inner.end(), a.begin(), a.end());
    ASSERT_NE(at, inner.end());
    *at = 'z';
    fixDigest(inner);
    cipher->data = aes(true, *key, inner, true);

    std::vector<OuterEntry> badSignature = entries;
    entryWithFlags(badSignature, 4)->data[100] ^= 1;

    for (const auto& [what, changed] : { std::pair { "content encrypted again", renamed },
             std::pair { "a signature entry that does not verify", badSignature } }) {
        SCOPED_TRACE(what);
        writePackage(changed);
        const std::set<std::string> before = everything();
        const Outcome listed = run({ "list", package().string() });
        EXPECT_EQ(listed.status, 1);
        EXPECT_EQ(listed.err, Damaged);
        EXPECT_EQ(listed.out, "");
        EXPECT_EQ(everything(), before);
        const Outcome opened = decrypt();
        EXPECT_EQ(opened.status, listed.status);
        EXPECT_EQ(opened.err, listed.err);
    }
}

TEST_F(ListingPackages, ASignatureEntryAfterTheCiphertextLists)
{
    std::vector<OuterEntry> reordered;
    for (const uint32_t flags : { 2u, 1u, 4u })
        reordered.push_back(*entryWithFlags(entries, flags));
    writePackage(reordered);
    const std::set<std::string> before = everything();
    const Outcome listed = run({ "list", package().string() });
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "           6  docs/a.txt\n          12  docs/b.txt\n");
    EXPECT_EQ(CliTest::withoutSigningDate(listed.err), "parcelix-cli: signature: Signed by Alice.\n");
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(decrypt().status, 0);
}

// A package whose signature states the first version of the statement,
// signed and made for the fixture's identity.
class ListingAnEarlierPackage : public CliTest::CliFixture {};

TEST_F(ListingAnEarlierPackage, AFirstVersionSignatureListsWithItsSigner)
{
    const std::filesystem::path data = std::filesystem::path(PXA_TEST_DATA) / "packages";
    const std::string restore = "echo fixture | '" + std::string(PXA_CLI_PATH) + "' restore -q '"
        + (data / "fixture-identity.p12").string() + "' 2>/dev/null";
    const int status = std::system(restore.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const Outcome listed = run({ "list", "-q", (data / "signed-version-1.pxa").string() });
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "          46  docs/readme.txt\n           7  notes.txt\n");
    EXPECT_EQ(listed.err.find("error"), std::string::npos) << listed.err;
    const Outcome described = run({ "list", (data / "signed-version-1.pxa").string() });
    EXPECT_NE(CliTest::withoutSigningDate(described.err).find("parcelix-cli: signature: Signed by Fixture.\n"),
        std::string::npos)
        << described.err;
}

} // namespace
