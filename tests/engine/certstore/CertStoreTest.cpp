#include "engine/support/CertTestSupport.h"

#include "core/SystemError.h"
#include "certstore/CertStore.h"
#include "identity/CertificateKey.h"
#include "identity/IdentityCertificate.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <thread>

using namespace PxaUtils;
using CertTest::makeCertificate;

namespace {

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
    EXPECT_EQ(CertTest::modeOf(home.data() / "Parcelix Certificate Store"), 0700u);
}

TEST(CertStore, KeepsOrderOfAddingReplacesSameCertificateAndDeletes)
{
    CertTest::StoreHome home;
    const CertRef carol = makeCertificate("Carol", 3);
    const CertRef alice = makeCertificate("Alice", 1);
    const CertRef bob = makeCertificate("Bob", 2);
    ASSERT_TRUE(CertStore::addCertificate(carol).ok());
    ASSERT_TRUE(CertStore::addCertificate(alice).ok());
    ASSERT_TRUE(CertStore::addCertificate(bob).ok());
    EXPECT_EQ(storeNames(), (std::vector<std::u16string>{u"Carol", u"Alice", u"Bob"}));

    // The same issuer and serial number again (here a different encoding)
    // replaces the certificate in its place.
    const CertRef alice2 = makeCertificate("Alice", 1, {}, 730);
    ASSERT_FALSE(alice2.der() == alice.der());
    ASSERT_TRUE(CertStore::addCertificate(alice2).ok());
    std::vector<CertRef> certs;
    ASSERT_TRUE(CertStore::enumerate(certs).ok());
    ASSERT_EQ(certs.size(), 3u);
    EXPECT_EQ(certs[1].der(), alice2.der());

    ASSERT_TRUE(CertStore::deleteCertificate(alice).ok());
    EXPECT_EQ(storeNames(), (std::vector<std::u16string>{u"Carol", u"Bob"}));
    EXPECT_TRUE(CertStore::deleteCertificate(alice).is(ErrorCode::CryptNotFound));

    EXPECT_TRUE(CertStore::deleteAll());
    EXPECT_TRUE(storeNames().empty());
}

TEST(CertStore, LookupsByNameAreSubstringButExactOperationsAreExact)
{
    CertTest::StoreHome home;
    const CertRef joanna = makeCertificate("Joanna", 1);
    const CertRef ann = makeCertificate("Ann", 2);
    ASSERT_TRUE(CertStore::addCertificate(joanna).ok());
    ASSERT_TRUE(CertStore::addCertificate(ann).ok());

    // The substring lookup: "ann" is inside "Joanna", which comes first.
    EXPECT_TRUE(CertStore::findByName(u"ann").sameCertificate(joanna));
    EXPECT_TRUE(CertStore::findByName(u"PARCELIX").sameCertificate(joanna));
    EXPECT_FALSE(CertStore::findByName(u"Zed"));

    EXPECT_TRUE(CertStore::findByCommonName(u"Ann").sameCertificate(ann));
    EXPECT_FALSE(CertStore::findByCommonName(u"ann"));
    EXPECT_TRUE(CertStore::findByIssuerAndSerial(X509_get_issuer_name(ann.x509()), X509_get0_serialNumber(ann.x509()))
            .sameCertificate(ann));

    struct Case {
        CertRef candidate;
        const CertRef* duplicateOf;
    };
    const Case cases[] = {
        {makeCertificate("ANN", 7), &ann},              // name equal ignoring case
        {makeCertificate("Someone", 2, "Ann"), &ann},   // same issuer and serial number
        {makeCertificate("Annette", 8), nullptr},       // contains "Ann": still new
        {makeCertificate("Jo", 9), nullptr},            // inside "Joanna": still new
        {makeCertificate("Ann", 2, "Other"), &ann},     // other issuer, but the same name
        {makeCertificate("Ann2", 2, "Other"), nullptr}, // same serial number, other issuer
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CertRef found = CertStore::findDuplicate(cases[i].candidate);
        if (cases[i].duplicateOf)
            EXPECT_TRUE(found.sameCertificate(*cases[i].duplicateOf)) << i;
        else
            EXPECT_FALSE(found) << i;
    }

    // Removing Ann removes exactly Ann's certificate, not Joanna's.
    EXPECT_EQ(CertItem(ann, u"").removeFromStore().code(), ErrorCode::InvalidData);
    EXPECT_EQ(CertItem(CertRef(), u"Ann").removeFromStore().code(), ErrorCode::InvalidData);
    EXPECT_EQ(storeNames().size(), 2u);
    EXPECT_TRUE(CertItem(ann, u"Ann").removeFromStore().ok());
    EXPECT_EQ(storeNames(), (std::vector<std::u16string>{u"Joanna"}));
    const ErrorInfo again = CertItem(ann, u"Ann").removeFromStore();
    EXPECT_EQ(again.code(), ErrorCode::CryptNotFound);
    EXPECT_EQ(again.category(), CategorySystem);
}

TEST(CertStore, OwnCertificateNeedsExactNameAndPrivateKey)
{
    CertTest::StoreHome home;
    EXPECT_FALSE(CertStore::findOwnCertificate()); // no own subject yet in a fresh process
    CertTest::seedKeyContainer(u"Joanna");
    CertTest::seedKeyContainer(u"Ann");
    const CertItem joanna = CertStore::createIdentity(u"Joanna").valueOr(CertItem());
    const CertRef annContact = makeCertificate("Ann", 5); // Ann's name, but no key
    const CertItem ann = CertStore::createIdentity(u"Ann").valueOr(CertItem());
    ASSERT_TRUE(joanna.certificate() && ann.certificate());
    ASSERT_TRUE(joanna.addToStore().ok());
    ASSERT_TRUE(CertStore::addCertificate(annContact).ok());
    ASSERT_TRUE(ann.addToStore().ok());

    ASSERT_TRUE(CertStore::setOwnSubject(u"Ann"));
    const CertRef own = CertStore::findOwnCertificate();
    EXPECT_TRUE(own.sameCertificate(ann.certificate()));
    EXPECT_TRUE(CertStore::privateKeyFor(own));
    EXPECT_TRUE(CertStore::privateKeyFor(annContact).error().is(ErrorCode::NteNoKey));

    // A reference without store properties (as read from a key file) still
    // reaches the key through the store; a certificate not in the store does not.
    const CertRef bare = CertRef::fromDer(ann.certificate().der());
    PrivateKey key = CertStore::privateKeyFor(bare).valueOr(PrivateKey());
    ASSERT_TRUE(key);
    EXPECT_EQ(X509_check_private_key(bare.x509(), key.get()), 1);
    EXPECT_TRUE(CertItem(ann.certificate(), u"Ann").removeFromStore().ok());
    EXPECT_TRUE(CertStore::privateKeyFor(bare).error().is(ErrorCode::NteNoKey));
    EXPECT_FALSE(CertStore::findOwnCertificate()); // the contact "Ann" has no key

    ASSERT_TRUE(CertStore::setOwnSubject(u"ann"));
    EXPECT_FALSE(CertStore::findOwnCertificate());
    ASSERT_TRUE(CertStore::setOwnSubject(u"Joanna"));
    EXPECT_TRUE(CertStore::findOwnCertificate().sameCertificate(joanna.certificate()));
    ASSERT_TRUE(CertStore::setOwnSubject(u""));
}

TEST(CertStore, ReplacingKeepsStorePropertiesTheNewReferenceLacks)
{
    CertTest::StoreHome home;
    CertTest::seedKeyContainer(u"Ann");
    const CertItem ann = CertStore::createIdentity(u"Ann").valueOr(CertItem());
    ASSERT_TRUE(ann.addToStore().ok());
    // The same certificate read back from its key file carries no properties.
    ASSERT_TRUE(CertStore::addCertificate(CertRef::fromDer(ann.certificate().der())).ok());
    const CertProperties kept = CertStore::findInStore(ann.certificate()).properties();
    EXPECT_EQ(kept.description, u"PXA Root Certificate");
    EXPECT_EQ(kept.friendlyName, u"Parcel Guard File Certificate");
    EXPECT_EQ(kept.keyContainer, u"Ann");
}

TEST(CertStore, SecondProcessSeesChangesOfTheFirst)
{
    CertTest::StoreHome home;
    const CertRef alice = makeCertificate("Alice", 1);
    const CertRef bob = makeCertificate("Bob", 2);
    ASSERT_TRUE(CertStore::addCertificate(alice).ok());
    ASSERT_EQ(storeNames().size(), 1u); // this process has read the store

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other instance: sees Alice, adds Bob, removes nothing else.
        const bool sawAlice = static_cast<bool>(CertStore::findByCommonName(u"Alice"));
        const bool added = CertStore::addCertificate(bob).ok();
        ::_exit(sawAlice && added ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(storeNames(), (std::vector<std::u16string>{u"Alice", u"Bob"}));
}

TEST(CertStore, ConcurrentAddsLoseNothing)
{
    CertTest::StoreHome home;
    constexpr int PerWriter = 15;
    std::vector<CertRef> certs;
    for (int i = 0; i < 2 * PerWriter; ++i)
        certs.push_back(makeCertificate("Contact " + std::to_string(i), 100 + i));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = true;
        for (int i = PerWriter; i < 2 * PerWriter; ++i)
            ok = CertStore::addCertificate(certs[static_cast<size_t>(i)]).ok() && ok;
        ::_exit(ok ? 0 : 1);
    }
    std::thread writer([&] {
        for (int i = 0; i < PerWriter; i += 2)
            EXPECT_TRUE(CertStore::addCertificate(certs[static_cast<size_t>(i)]).ok());
    });
    for (int i = 1; i < PerWriter; i += 2)
        EXPECT_TRUE(CertStore::addCertificate(certs[static_cast<size_t>(i)]).ok());
    writer.join();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<CertRef> stored;
    ASSERT_TRUE(CertStore::enumerate(stored).ok());
    EXPECT_EQ(stored.size(), certs.size());
}

TEST(CertStore, FoldersArePrivateAndNoStoreFileHoldsKeyMaterial)
{
    CertTest::StoreHome home;
    const CertItem ann = CertStore::createIdentity(u"Ann / ../../escape").valueOr(CertItem()); // a name no file name can hold
    ASSERT_TRUE(ann.certificate());
    ASSERT_TRUE(ann.addToStore().ok());
    ASSERT_TRUE(CertStore::addCertificate(makeCertificate("Bob", 2)).ok());

    const auto store = home.data() / "Parcelix Certificate Store";
    const auto keys = home.data() / "Parcelix Keys";
    EXPECT_EQ(CertTest::modeOf(store), 0700u);
    EXPECT_EQ(CertTest::modeOf(keys), 0700u);
    const auto keyFile = std::filesystem::path(toUtf8(KeyContainer::containerFilePath(u"Ann / ../../escape")));
    EXPECT_EQ(keyFile.parent_path(), keys);
    EXPECT_EQ(CertTest::modeOf(keyFile), 0600u);

    // The private exponent of the key must not occur in any store file.
    PrivateKey key = KeyContainer::loadKey(u"Ann / ../../escape").valueOr(PrivateKey());
    ASSERT_TRUE(key);
    BIGNUM* d = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(key.get(), "d", &d), 1);
    std::vector<unsigned char> exponent(static_cast<size_t>(BN_num_bytes(d)));
    BN_bn2bin(d, exponent.data());
    BN_clear_free(d);
    const std::string secret(exponent.begin(), exponent.end());
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(store)) {
        const auto bytes = CertTest::readBytes(entry.path());
        const std::string content(bytes.begin(), bytes.end());
        EXPECT_EQ(content.find(secret.substr(0, 32)), std::string::npos) << entry.path();
        EXPECT_EQ(content.find("PRIVATE KEY"), std::string::npos) << entry.path();
        ++files;
    }
    EXPECT_GE(files, 3); // index and two certificates
}

TEST(CertStore, DamagedCertificateFileHidesOnlyThatCertificate)
{
    CertTest::StoreHome home;
    const CertRef alice = makeCertificate("Alice", 1);
    ASSERT_TRUE(CertStore::addCertificate(alice).ok());
    ASSERT_TRUE(CertStore::addCertificate(makeCertificate("Bob", 2)).ok());
    const auto store = home.data() / "Parcelix Certificate Store";
    CertTest::writeBytes(store / (alice.sha256Hex() + ".der"), "damaged");
    EXPECT_EQ(storeNames(), (std::vector<std::u16string>{u"Bob"}));
    // A change meanwhile keeps the unreadable entry; adding the certificate
    // again mends it in its place.
    ASSERT_TRUE(CertStore::addCertificate(makeCertificate("Carol", 3)).ok());
    ASSERT_TRUE(CertStore::addCertificate(alice).ok());
    EXPECT_EQ(storeNames(), (std::vector<std::u16string>{u"Alice", u"Bob", u"Carol"}));
}

TEST(CertStore, StorePropertiesKeepAnyCharacter)
{
    CertTest::StoreHome home;
    const std::u16string name = u"Tab\there, 100%41 \"quoted\"\nnext line \u00e9";
    CertTest::seedKeyContainer(name);
    const CertItem identity = CertStore::createIdentity(name).valueOr(CertItem());
    ASSERT_TRUE(identity.certificate());
    ASSERT_TRUE(identity.addToStore().ok());
    EXPECT_EQ(CertStore::findInStore(identity.certificate()).properties().keyContainer, name);
    ASSERT_TRUE(CertStore::setOwnSubject(name));
    EXPECT_TRUE(CertStore::findOwnCertificate().sameCertificate(identity.certificate()));
    ASSERT_TRUE(CertStore::setOwnSubject(u""));
}
