#include "contacts/ContactList.h"

#include "core/SystemError.h"
#include "certstore/CertStore.h"
#include "identity/EarlierOwnCertificates.h"

#include "engine/support/CertTestSupport.h"
#include "engine/support/XmlConfigTestFiles.h"

#include <gtest/gtest.h>

using namespace PxaUtils;
using StoreFiles::readAll;
using StoreFiles::writeAll;

namespace {

class ContactListTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return home.path() / "RecipientsList.xml"; }
    std::u16string filePath() const { return file().u16string(); }

    // A certificate put into the store, as an item named by its common name.
    CertItem stored(const std::string& cn, long serial)
    {
        CertItem item(CertTest::makeCertificate(cn, serial), fromUtf8(cn));
        EXPECT_TRUE(item.addToStore().ok());
        return item;
    }

    static ContactRecord record(const CertItem& item, const std::u16string& email = u"")
    {
        return ContactRecord(item.name(), u"First", u"Last", u"Org", u"Line 1\nLine 2", email, item);
    }

    std::vector<ContactRecord> load(ContactList& list, ErrorInfo& result)
    {
        std::vector<ContactRecord> records;
        result = list.load(records, filePath());
        return records;
    }

    static size_t storeSize()
    {
        std::vector<CertRef> all;
        EXPECT_TRUE(CertStore::enumerate(all).ok());
        return all.size();
    }

    CertTest::StoreHome home;
};

TEST_F(ContactListTest, PairsHandWrittenEntriesWithTheStoreInStoreOrder)
{
    const CertItem ann = stored("Ann", 1);
    const CertItem bob = stored("Bob", 2);
    // Entries in the other order, a missing child, children out of order,
    // extra elements and attributes, and an entry that has no certificate.
    const std::string content = "<?xml version=\"1.0\"?><Recipients version=\"3\">"
                                "<Recipient Name=\"Bob\" Extra=\"x\"><EMail>bob@example.org</EMail><FirstName>Robert</FirstName>"
                                "<Photo>abc</Photo></Recipient>"
                                "<Recipient Name=\"Carol\"><FirstName>C</FirstName></Recipient>"
                                "<Note>ignored</Note>"
                                "<Recipient Name=\"Ann\"><FirstName>Ann</FirstName><LastName>Lee</LastName>"
                                "<Organization>ACME</Organization><Comments>a\nb</Comments><EMail>ann@example.org</EMail></Recipient>"
                                "<Recipient Name=\"Ann\"><FirstName>Second</FirstName></Recipient>"
                                "</Recipients>";
    writeAll(file(), content);

    ContactList list;
    ErrorInfo result;
    const std::vector<ContactRecord> records = load(list, result);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.code(), 0u);
    ASSERT_EQ(records.size(), 2u);

    EXPECT_EQ(records[0].name(), u"Ann");
    EXPECT_EQ(records[0].firstName(), u"Ann");
    EXPECT_EQ(records[0].lastName(), u"Lee");
    EXPECT_EQ(records[0].organization(), u"ACME");
    EXPECT_EQ(records[0].comments(), u"a\nb");
    EXPECT_EQ(records[0].email(), u"ann@example.org");
    EXPECT_TRUE(records[0].certItem() == ann);

    EXPECT_EQ(records[1].name(), u"Bob");
    EXPECT_EQ(records[1].firstName(), u"Robert");
    EXPECT_EQ(records[1].lastName(), u"");
    EXPECT_EQ(records[1].comments(), u"");
    EXPECT_EQ(records[1].email(), u"bob@example.org");
    EXPECT_TRUE(records[1].certItem() == bob);

    EXPECT_EQ(readAll(file()), content) << "loading writes nothing";
    EXPECT_EQ(list.path(), filePath());
}

TEST_F(ContactListTest, LoadResultCodes)
{
    // Empty path.
    {
        ContactList list;
        std::vector<ContactRecord> records;
        const ErrorInfo result = list.load(records, u"");
        EXPECT_EQ(result.code(), ErrorCode::InvalidName);
        EXPECT_EQ(result.category(), CategorySystem);
    }
    // An empty file with an empty store: the first run's start.
    writeAll(file(), "");
    {
        ContactList list;
        ErrorInfo result;
        EXPECT_TRUE(load(list, result).empty());
        EXPECT_TRUE(result.ok());
        EXPECT_TRUE(list.hasRoot());
        EXPECT_EQ(readAll(file()), "");
    }
    // A certificate without an entry empties the list, also of what it held;
    // so does an entry that differs only in case.
    const CertItem bob = stored("Bob", 2);
    for (const char* content : { "<Recipients/>", "<Recipients><Recipient Name=\"bob\"/></Recipients>" }) {
        writeAll(file(), content);
        ContactList list;
        std::vector<ContactRecord> records { ContactRecord() };
        const ErrorInfo result = list.load(records, filePath());
        EXPECT_EQ(result.code(), ErrorCode::InvalidData) << content;
        EXPECT_EQ(result.category(), CategorySystem);
        EXPECT_TRUE(records.empty());
    }
    // One pair matches, the other certificate has none: still nothing.
    stored("Ann", 1);
    writeAll(file(), "<Recipients><Recipient Name=\"Bob\"/></Recipients>");
    {
        ContactList list;
        ErrorInfo result;
        EXPECT_TRUE(load(list, result).empty());
        EXPECT_EQ(result.code(), ErrorCode::InvalidData);
    }
    // A file that does not parse cannot pair the store's certificates.
    writeAll(file(), "<Recipients><Recipient Name=\"Bob\">");
    {
        ContactList list;
        ErrorInfo result;
        EXPECT_TRUE(load(list, result).empty());
        EXPECT_EQ(result.code(), ErrorCode::InvalidData);
        EXPECT_FALSE(list.hasRoot());
    }
}

TEST_F(ContactListTest, UnparsableFileIsNeverWrittenAndTheStoreStaysAsItWas)
{
    const std::string broken = "<Recipients><Recipient Name=\"Ann\"></Recipients>";
    writeAll(file(), broken);
    ContactList list;
    ErrorInfo result;
    EXPECT_TRUE(load(list, result).empty());
    EXPECT_TRUE(result.ok()) << "with an empty store the load succeeds";
    EXPECT_EQ(list.path(), filePath());

    const CertItem ann(CertTest::makeCertificate("Ann", 1), u"Ann");
    result = list.add(record(ann));
    EXPECT_EQ(result.code(), ErrorCode::InvalidDatatype);
    EXPECT_EQ(result.category(), CategorySystem);
    EXPECT_EQ(storeSize(), 0u);
    result = list.update(record(ann));
    EXPECT_EQ(result.code(), ErrorCode::InvalidDatatype);
    EXPECT_EQ(readAll(file()), broken);
}

TEST_F(ContactListTest, AddWritesTheWholeEntryLastAndTheCertificateToTheStore)
{
    writeAll(file(), "");
    ContactList list;
    ErrorInfo result;
    (void)load(list, result);
    ASSERT_TRUE(result.ok());

    const CertItem ann(CertTest::makeCertificate("Ann & <Co>", 1), u"Ann & <Co>");
    result = list.add(record(ann, u"ann@example.org"));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.code(), 0u);
    const CertItem bob(CertTest::makeCertificate("Bob", 2), u"Bob");
    result = list.add(ContactRecord(u"Bob", u"", u"", u"", u"", u"", bob));
    ASSERT_TRUE(result.ok());

    EXPECT_EQ(readAll(file()),
        "<?xml version=\"1.0\"?>\n"
        "<Recipients>\n"
        "\t<Recipient Name=\"Ann &amp; &lt;Co>\">\n"
        "\t\t<FirstName>First</FirstName>\n"
        "\t\t<LastName>Last</LastName>\n"
        "\t\t<Organization>Org</Organization>\n"
        "\t\t<Comments>Line 1\nLine 2</Comments>\n"
        "\t\t<EMail>ann@example.org</EMail>\n"
        "\t</Recipient>\n"
        "\t<Recipient Name=\"Bob\">\n"
        "\t\t<FirstName></FirstName>\n"
        "\t\t<LastName></LastName>\n"
        "\t\t<Organization></Organization>\n"
        "\t\t<Comments></Comments>\n"
        "\t\t<EMail></EMail>\n"
        "\t</Recipient>\n"
        "</Recipients>\n");

    ContactList reread;
    const std::vector<ContactRecord> records = load(reread, result);
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name(), u"Ann & <Co>");
    EXPECT_EQ(records[0].comments(), u"Line 1\nLine 2");
    EXPECT_TRUE(CertStore::sameCertificate(records[0].certItem().certificate(), ann.certificate()));
    EXPECT_EQ(records[1].name(), u"Bob");
    EXPECT_EQ(records[1].email(), u"");
}

TEST_F(ContactListTest, RemoveTakesOnlyTheContactsOwnCertificate)
{
    const CertItem joanna = stored("Joanna", 1);
    const CertItem ann = stored("Ann", 2);
    writeAll(file(), "<Recipients><Recipient Name=\"Joanna\"/><Recipient Name=\"Ann\"/></Recipients>");
    ContactList list;
    ErrorInfo result;
    std::vector<ContactRecord> records = load(list, result);
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(records.size(), 2u);

    result = list.remove(records[1]);
    ASSERT_TRUE(result.ok());
    std::vector<CertRef> left;
    ASSERT_TRUE(CertStore::enumerate(left).ok());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(CertStore::sameCertificate(left[0], joanna.certificate()));

    ContactList reread;
    records = load(reread, result);
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name(), u"Joanna");
    EXPECT_EQ(readAll(file()).find("Ann"), std::string::npos);
}

// The window and the command line check this too; the list refuses it for
// any caller, also while the key file cannot be read.
TEST_F(ContactListTest, RemoveRefusesTheUsersOwnCertificate)
{
    const CertItem joanna = stored("Joanna", 1);
    ASSERT_TRUE(EarlierOwnCertificates::keep(joanna.certificate())); // the owner, her key not at hand
    writeAll(file(), "<Recipients><Recipient Name=\"Joanna\"/></Recipients>");
    ContactList list;
    ErrorInfo result;
    const std::vector<ContactRecord> records = load(list, result);
    ASSERT_EQ(records.size(), 1u);
    result = list.remove(records[0]);
    EXPECT_EQ(result.code(), ErrorCode::AccessDenied);
    EXPECT_EQ(storeSize(), 1u);
    EXPECT_NE(readAll(file()).find("Joanna"), std::string::npos);
}

TEST_F(ContactListTest, RemoveResultCodesLeaveTheFileUnchanged)
{
    const CertItem ann = stored("Ann", 1);
    const CertItem bob = stored("Bob", 2);
    writeAll(file(), "<Recipients><Recipient Name=\"Ann\"/><Recipient Name=\"Bob\"/></Recipients>");
    ContactList list;
    ErrorInfo result;
    std::vector<ContactRecord> records = load(list, result);
    ASSERT_EQ(records.size(), 2u);
    const std::string before = readAll(file());

    // A certificate the store does not hold: nothing changes.
    const CertItem stranger(CertTest::makeCertificate("Ann", 99), u"Ann");
    result = list.remove(ContactRecord(u"Ann", u"", u"", u"", u"", u"", stranger));
    EXPECT_EQ(result.code(), ErrorCode::CannotMake);
    EXPECT_EQ(result.category(), CategorySystem);
    EXPECT_EQ(storeSize(), 2u);

    // A certificate whose entry is missing: it leaves the store, the file stays.
    ContactRecord unlisted = records[1];
    unlisted.setName(u"Robert");
    result = list.remove(unlisted);
    EXPECT_EQ(result.code(), ErrorCode::NotFound);
    EXPECT_EQ(storeSize(), 1u);
    EXPECT_EQ(readAll(file()), before);
}

TEST_F(ContactListTest, UpdateRewritesOnlyExistingChildren)
{
    const CertItem ann = stored("Ann", 1);
    writeAll(file(), "<Recipients><Recipient Name=\"Ann\"><FirstName>Old</FirstName><Comments>old</Comments>"
                     "<Extra>keep</Extra></Recipient></Recipients>");
    ContactList list;
    ErrorInfo result;
    std::vector<ContactRecord> records = load(list, result);
    ASSERT_EQ(records.size(), 1u);

    ContactRecord changed(u"Ann", u"New", u"Lee", u"ACME", u"new", u"ann@example.org", ann);
    result = list.update(changed);
    ASSERT_TRUE(result.ok());
    const std::string saved = readAll(file());
    EXPECT_NE(saved.find("<FirstName>New</FirstName>"), std::string::npos);
    EXPECT_NE(saved.find("<Comments>new</Comments>"), std::string::npos);
    EXPECT_NE(saved.find("<Extra>keep</Extra>"), std::string::npos);
    EXPECT_EQ(saved.find("EMail"), std::string::npos);
    EXPECT_EQ(saved.find("Lee"), std::string::npos);

    changed.setName(u"Nobody");
    result = list.update(changed);
    EXPECT_EQ(result.code(), ErrorCode::NotFound);
    EXPECT_EQ(result.category(), CategorySystem);
    EXPECT_EQ(readAll(file()), saved);
}

TEST_F(ContactListTest, InterruptedOrFailedAddLeavesTheFileAndTheStoreAsTheyWere)
{
    const CertItem ann = stored("Ann", 1);
    writeAll(file(), "<Recipients><Recipient Name=\"Ann\"/></Recipients>");
    ContactList list;
    ErrorInfo result;
    ASSERT_EQ(load(list, result).size(), 1u);
    const std::string before = readAll(file());

    // Comments far larger than the size limit make the save of the list, not
    // the store's own small files, hit it.
    const CertItem bob(CertTest::makeCertificate("Bob", 2), u"Bob");
    const ContactRecord big(u"Bob", u"", u"", u"", std::u16string(20000, u'x'), u"", bob);
    auto addBob = [&] {
        const ErrorInfo added = list.add(big);
        return added.code() == ErrorCode::FileTooLarge && added.category() == CategorySystem;
    };

    EXPECT_EQ(StoreFiles::runWithFileSizeLimit(8192, StoreFiles::LimitMode::Refused, addBob), 0)
        << "a failed save gives the system's reason";
    EXPECT_EQ(readAll(file()), before);
    EXPECT_EQ(storeSize(), 1u) << "the failed add takes the certificate back";
    EXPECT_TRUE(StoreFiles::strayFiles(home.path(), "RecipientsList.xml").size() <= 3u);

    EXPECT_EQ(StoreFiles::runWithFileSizeLimit(8192, StoreFiles::LimitMode::Killed, addBob), 128 + SIGXFSZ);
    EXPECT_EQ(readAll(file()), before);
    ContactList reread;
    std::vector<ContactRecord> records;
    result = reread.load(records, filePath());
    // The new list is written before the certificate is stored: the crash
    // left the list and the store as they were.
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(storeSize(), 1u);
}

} // namespace
