#include "engine/support/CertTestSupport.h"

#include "contacts/ContactRecord.h"
#include "certstore/CertStore.h"
#include "identity/IdentityCertificate.h"

#include <gtest/gtest.h>

using namespace PxaUtils;

TEST(ContactRecord, ConstructorTakesCommentsBeforeEmailAndCopiesShareTheCertificate)
{
    const CertRef cert = CertTest::makeCertificate("Ann", 1);
    const ContactRecord record(u"Ann", u"Ann", u"Example", u"Org", u"line 1\nline 2", u"ann@example.org",
        CertItem(cert, u"Ann"));
    EXPECT_EQ(record.comments(), u"line 1\nline 2");
    EXPECT_EQ(record.email(), u"ann@example.org");
    EXPECT_EQ(record.organization(), u"Org");

    ContactRecord copy = record;
    EXPECT_TRUE(copy.certItem().certificate().sharesWith(cert));
    EXPECT_TRUE(copy.certItem() == record.certItem());
    copy.setCertItem(CertItem(cert, u"Anna"));
    EXPECT_FALSE(copy.certItem() == record.certItem()); // names differ

    const ContactRecord empty;
    EXPECT_FALSE(empty.certItem().certificate());
    EXPECT_TRUE(empty.name().empty() && empty.certItem().name().empty());
    EXPECT_FALSE(empty.certItem() == empty.certItem()); // no certificate: never equal
}

TEST(ContactRecord, KeyFileExportImportsAsTheSameContact)
{
    CertTest::StoreHome home;
    CertTest::seedKeyContainer(u"Smith, John");
    const CertItem identity = CertStore::createIdentity(u"Smith, John").valueOr(CertItem());
    ASSERT_TRUE(identity.certificate());
    const ContactRecord record(u"Smith, John", u"John", u"Smith", u"", u"", u"", identity);
    const std::u16string path = fromUtf8((home.path() / "john.pxak").string());
    ASSERT_TRUE(record.writeKeyFile(path).ok());
    EXPECT_EQ(CertTest::readBytes(home.path() / "john.pxak"), identity.certificate().der());

    const CertItem imported = ContactRecord::readKeyFile(path);
    ASSERT_TRUE(imported.certificate());
    EXPECT_EQ(imported.name(), u"Smith, John");
    EXPECT_TRUE(imported == identity);
    EXPECT_TRUE(imported.certificate().properties().keyContainer.empty()); // no store properties travel

    // Importing the user's own key once it is in the store is a duplicate.
    ASSERT_TRUE(identity.addToStore().ok());
    EXPECT_TRUE(CertStore::findDuplicate(imported.certificate()));

    EXPECT_FALSE(ContactRecord::readKeyFile(u"").certificate());
    CertTest::writeBytes(home.path() / "junk.pxak", "not a key");
    EXPECT_FALSE(ContactRecord::readKeyFile(fromUtf8((home.path() / "junk.pxak").string())).certificate());
    EXPECT_FALSE(ContactRecord().writeKeyFile(fromUtf8((home.path() / "none.pxak").string())).ok());
}

TEST(ContactRecord, KeyFilePathAppendsSuffixUnlessCompleteSuffixIsPxak)
{
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"/home/ann/alice", u"/home/ann/alice.pxak"},
        {u"/home/ann/alice.PXAK", u"/home/ann/alice.PXAK"},
        {u"/home/ann/alice.pxak", u"/home/ann/alice.pxak"},
        {u"/home/ann/alice.key.pxak", u"/home/ann/alice.key.pxak.pxak"},
        {u"/home/ann.smith/alice", u"/home/ann.smith/alice.pxak"}, // a dot in the folder does not count
        {u"alice.txt", u"alice.txt.pxak"},
    };
    for (const auto& [chosen, expected] : cases)
        EXPECT_EQ(ContactRecord::keyFilePath(chosen), expected) << toUtf8(chosen);
}
