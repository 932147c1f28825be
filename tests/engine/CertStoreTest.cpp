#include "engine/CertTestSupport.h"

#include "core/SystemError.h"
#include "crypto/CertStore.h"

#include <gtest/gtest.h>

using namespace PxaUtils;
using CertTest::makeCertificate;

namespace {

// Keeps the order of the store, which the tests compare. A failed listing is recorded as a test
// failure but does not stop the caller.
std::vector<std::u16string> storeNames()
{
    std::vector<CertItem> items;
    EXPECT_TRUE(CertStore::listStoreItems(items).ok());
    std::vector<std::u16string> names;
    for (const CertItem& item : items)
        names.push_back(item.name());
    return names;
}

} // namespace

TEST(CertStore, EmptyStoreListsNothingAndIsPrivate)
{
    CertTest::StoreHome home;
    std::vector<CertRef> certs;
    EXPECT_TRUE(CertStore::enumerate(certs).ok());
    EXPECT_TRUE(certs.empty());
    std::vector<CertItem> items;
    EXPECT_TRUE(CertStore::listStoreItems(items).ok());
    EXPECT_TRUE(items.empty());
    // The folder has to be private before a certificate is added, not just from the first write
    // on.
    EXPECT_EQ(CertTest::modeOf(home.data() / "Parcelix Certificate Store"), 0700u);
}

TEST(CertStore, KeepsOrderOfAddingReplacesSameCertificateAndDeletes)
{
    CertTest::StoreHome home;
    // The order of adding is neither alphabetical nor by serial number, so a sorted listing would
    // be noticed.
    const CertRef carol = makeCertificate("Carol", 3);
    const CertRef alice = makeCertificate("Alice", 1);
    const CertRef bob = makeCertificate("Bob", 2);
    ASSERT_TRUE(CertStore::addCertificate(carol));
    ASSERT_TRUE(CertStore::addCertificate(alice));
    ASSERT_TRUE(CertStore::addCertificate(bob));
    EXPECT_EQ(storeNames(), (std::vector<std::u16string>{u"Carol", u"Alice", u"Bob"}));

    // The same issuer and serial number again (here a different encoding)
    // replaces the certificate in its place.
    const CertRef alice2 = makeCertificate("Alice", 1, {}, 730);
    // Guards the test itself: with equal encodings the check of certs[1] would pass even if
    // nothing had been replaced.
    ASSERT_FALSE(alice2.der() == alice.der());
    ASSERT_TRUE(CertStore::addCertificate(alice2));
    std::vector<CertRef> certs;
    ASSERT_TRUE(CertStore::enumerate(certs).ok());
    ASSERT_EQ(certs.size(), 3u);
    EXPECT_EQ(certs[1].der(), alice2.der());

    // alice is the old encoding, while the store now holds alice2. Deleting goes by issuer and
    // serial number, so the old reference still removes it, and a second attempt finds nothing.
    ASSERT_TRUE(CertStore::deleteCertificate(alice));
    EXPECT_EQ(storeNames(), (std::vector<std::u16string>{u"Carol", u"Bob"}));
    ErrorInfo error;
    EXPECT_FALSE(CertStore::deleteCertificate(alice, &error));
    EXPECT_EQ(error.code(), ErrorCode::CryptNotFound);

    EXPECT_TRUE(CertStore::deleteAll());
    EXPECT_TRUE(storeNames().empty());
}
