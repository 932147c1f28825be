#include "CliTestSupport.h"

#include "contacts/ContactList.h"
#include "certstore/CertStore.h"
#include "certstore/CertificateFile.h"
#include "identity/CertificateKey.h"

using namespace PxaUtils;
using CliTest::Outcome;

namespace {

class ContactCommands : public CliTest::CliFixture {
protected:
    // A closing line break adds no empty entry: "a\nb\n" gives two lines, and empty text gives
    // none. The size of the result is therefore the number of contacts listed.
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }
};

TEST_F(ContactCommands, InitCreatesTheIdentityOnceAndContactsShowsIt)
{
    const Outcome created = init("Alice", { "--email", "alice@example.org", "--first-name", "Alice", "--comments", "two\nlines" });
    ASSERT_EQ(created.status, 0) << created.err;

    const Outcome again = init("Bob");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "parcelix-cli: error: your identity already exists: 'Alice'\n");

    const Outcome listed = run({ "contacts" });
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::vector<CertRef> all;
    ASSERT_TRUE(CertStore::enumerate(all).ok());
    ASSERT_EQ(all.size(), 1u) << "the second init must not add a certificate";
    EXPECT_EQ(listed.out, "Alice\t*\talice@example.org\t" + all[0].sha256Hex() + "\tvalid\n");
    EXPECT_NE(created.out.find(all[0].sha256Hex()), std::string::npos);
    // It ends by pointing at the backup of the key, the one thing that cannot be made again.
    EXPECT_NE(lines(created.out).back().find("'parcelix-cli backup FILE'"), std::string::npos) << created.out;
    EXPECT_TRUE(CertStore::hasPrivateKey(all[0]));
    const std::vector<uint8_t> settings = CertTest::readBytes(dataFolder() / "PxaCfg.xml");
    EXPECT_NE(std::string(settings.begin(), settings.end()).find("<OwnerName>Alice</OwnerName>"), std::string::npos);
}

TEST_F(ContactCommands, InitWithANameACertificateCannotHoldLeavesNothingBehind)
{
    // 65 characters are one more than the 64 that X.509 allows for a common name. The command is
    // run without the helper, so no key is seeded for this name.
    const Outcome refused = run({ "init", std::string(65, 'x') });
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("the name cannot be used for a certificate"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dataFolder() / "RecipientsList.xml"));
    std::vector<CertRef> all;
    ASSERT_TRUE(CertStore::enumerate(all).ok());
    EXPECT_TRUE(all.empty());
    EXPECT_EQ(run({ "contacts" }).status, 0) << "a later start is still a first run";
    EXPECT_EQ(init("Alice").status, 0);
}

TEST_F(ContactCommands, ImportAddsAContactAndRefusesDuplicates)
{
    ASSERT_EQ(init("Alice").status, 0);
    const std::filesystem::path bob = keyFile("Bob", 7);
    const Outcome added = run({ "import", bob.string(), "--email", "bob@example.org", "--organization", "ACME" });
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "Contact added successfully. (Bob)\n");

    const std::string duplicate = "parcelix-cli: error: Contact already exists. Please select another contact key file.\n";
    // The same file again, the same name in other letters, and the user's own key.
    EXPECT_EQ(run({ "export", "Alice", (work() / "me").string() }).status, 0);
    for (const std::filesystem::path& file : { bob, keyFile("BOB", 8), work() / "me.pxak" }) {
        const Outcome refused = run({ "import", file.string() });
        EXPECT_EQ(refused.status, 1) << file;
        EXPECT_EQ(refused.err, duplicate) << file;
    }
    // A name that merely contains another one is no duplicate.
    EXPECT_EQ(run({ "import", keyFile("Bobby", 9).string() }).status, 0);

    const std::vector<std::string> listed = lines(run({ "contacts" }).out);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].substr(0, 8), "Alice\t*\t");
    const CertRef bobCert = CertStore::readCertificateFile(bob.u16string()).valueOr(CertRef());
    EXPECT_EQ(listed[1], "Bob\t-\tbob@example.org\t" + bobCert.sha256Hex() + "\tvalid");
    EXPECT_EQ(listed[2].substr(0, 10), "Bobby\t-\t-\t");
}

TEST_F(ContactCommands, ImportRefusesWhatIsNoKeyFileAndRunsOnlyAfterInit)
{
    // The key file is a good one, so the early refusal can only come from the lack of an identity.
    const std::filesystem::path bob = keyFile("Bob", 7);
    const Outcome early = run({ "import", bob.string() });
    EXPECT_EQ(early.status, 1);
    EXPECT_NE(early.err.find("hint: create your identity first with 'parcelix-cli init NAME'"), std::string::npos);

    ASSERT_EQ(init("Alice").status, 0);
    CertTest::writeBytes(work() / "text.pxak", "not a certificate");
    const Outcome junk = run({ "import", (work() / "text.pxak").string() });
    EXPECT_EQ(junk.status, 1);
    EXPECT_NE(junk.err.find("is not a contact key file"), std::string::npos);
    const Outcome missing = run({ "import", (work() / "absent.pxak").string() });
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot find the key file"), std::string::npos);
}

// The list's order is the user's; the store keeps the order of adding.
TEST_F(ContactCommands, ContactsAreListedInTheContactListsOrder)
{
    ASSERT_EQ(init("Alice").status, 0);
    ASSERT_EQ(run({ "import", keyFile("Bob", 7).string() }).status, 0);
    ASSERT_EQ(run({ "import", keyFile("Carol", 8).string() }).status, 0);
    CertTest::writeBytes(dataFolder() / "RecipientsList.xml",
        "<Recipients><Recipient Name=\"Carol\"/><Recipient Name=\"Alice\"/><Recipient Name=\"Bob\"/></Recipients>");
    const Outcome listed = run({ "contacts" });
    ASSERT_EQ(listed.status, 0) << listed.err;
    const size_t carol = listed.out.find("Carol\t");
    const size_t alice = listed.out.find("Alice\t");
    const size_t bob = listed.out.find("Bob\t");
    EXPECT_TRUE(carol < alice && alice < bob) << listed.out;
    const Outcome json = run({ "contacts", "--json" });
    EXPECT_LT(json.out.find("\"Carol\""), json.out.find("\"Alice\"")) << json.out;
}

// A key file that cannot be written is named with the system's reason, and
// nothing is left beside it.
TEST_F(ContactCommands, ExportNamesWhyTheKeyFileCannotBeWritten)
{
    ASSERT_EQ(init("Alice").status, 0);
    ASSERT_EQ(run({ "import", keyFile("Bob", 7).string() }).status, 0);
    std::filesystem::create_directory(work() / "taken.pxak");
    const std::string w = work().string();
    const struct {
        std::string target;
        std::string reason;
    } rows[] = {
        { w + "/missing/x", "cannot write the key file '" + w + "/missing/x.pxak': there is no such file or folder" },
        { w + "/taken", "cannot write the key file '" + w + "/taken.pxak': it is a folder" },
    };
    for (const auto& row : rows) {
        const Outcome failed = run({ "export", "Bob", row.target });
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.err, "parcelix-cli: error: " + row.reason + "\n");
    }
    ASSERT_EQ(run({ "export", "Bob", w + "/bob" }).status, 0);
    for (const auto& entry : std::filesystem::directory_iterator(work()))
        EXPECT_EQ(entry.path().filename().string()[0] == '.', false) << entry.path();
}

TEST_F(ContactCommands, ExportAppendsTheKeySuffixByTheCompleteSuffix)
{
    ASSERT_EQ(init("Alice").status, 0);
    std::vector<CertRef> all;
    ASSERT_TRUE(CertStore::enumerate(all).ok());
    // The complete suffix is everything after the first dot. For "alice.key.pxak" it is
    // "key.pxak", which is not the key suffix, so another one is added; "alice.PXAK" passes
    // because case is ignored.
    const struct {
        const char* given;
        const char* written;
    } cases[] = {
        { "alice", "alice.pxak" },
        { "alice.PXAK", "alice.PXAK" },
        { "alice.key.pxak", "alice.key.pxak.pxak" },
        { "alice.key", "alice.key.pxak" },
    };
    for (const auto& c : cases) {
        const Outcome exported = run({ "export", "Alice", (work() / c.given).string() });
        ASSERT_EQ(exported.status, 0) << exported.err;
        // An exported key file is the certificate's DER bytes and nothing else.
        EXPECT_EQ(CertTest::readBytes(work() / c.written), all[0].der()) << c.given;
    }
    EXPECT_FALSE(std::filesystem::exists(work() / "alice"));
    const Outcome unknown = run({ "export", "alice", (work() / "x").string() });
    EXPECT_EQ(unknown.status, 1) << "names are matched exactly";
    EXPECT_NE(unknown.err.find("no contact is named 'alice'"), std::string::npos);
}

TEST_F(ContactCommands, RemoveTakesOtherContactsButNeverTheOwn)
{
    ASSERT_EQ(init("Ann").status, 0);
    // "Joanna" contains "ann", so a removal that matched parts of names without regard to case
    // could hit the wrong contact.
    ASSERT_EQ(run({ "import", keyFile("Joanna", 3).string() }).status, 0);

    const Outcome own = run({ "remove", "Ann" });
    EXPECT_EQ(own.status, 1);
    EXPECT_EQ(own.err, "parcelix-cli: error: 'Ann' is your own contact and cannot be removed\n");
    EXPECT_EQ(run({ "remove", "Nobody" }).status, 1);

    const Outcome removed = run({ "remove", "Joanna" });
    ASSERT_EQ(removed.status, 0) << removed.err;
    std::vector<CertRef> all;
    ASSERT_TRUE(CertStore::enumerate(all).ok());
    // The certificate has to leave the store along with the contact's row; only the own one
    // remains.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(CertStore::displayName(all[0]), u"Ann");
    EXPECT_EQ(lines(run({ "contacts" }).out).size(), 1u);
}

TEST_F(ContactCommands, NamesFromCertificatesCannotControlTheTerminal)
{
    ASSERT_EQ(init("Alice").status, 0);
    const std::filesystem::path eve = keyFile("Eve\x1b[2J", 5, "eve.pxak");
    const Outcome refused = run({ "import", eve.string() });
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot be shown"), std::string::npos) << refused.err;
    // Such a contact may still be in data written before imports refused it.
    {
        ContactList list;
        std::vector<ContactRecord> records;
        ErrorInfo result = list.load(records, fromUtf8((dataFolder() / "RecipientsList.xml").string()));
        const CertRef cert = CertStore::readCertificateFile(fromUtf8(eve.string())).valueOr(CertRef());
        result = list.add(ContactRecord(
            CertStore::displayName(cert), u"", u"", u"", u"", u"", CertItem(cert, CertStore::displayName(cert))));
        ASSERT_TRUE(result.ok());
    }
    // The next command moves it out of the store instead of printing it, and
    // neither its listing nor the repair message carries the escape.
    const Outcome listed = run({ "contacts" });
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(listed.out.find("Eve"), std::string::npos);
    EXPECT_EQ(listed.err.find('\x1b'), std::string::npos);
    EXPECT_NE(listed.err.find("moved out of the store"), std::string::npos) << listed.err;
}

} // namespace
