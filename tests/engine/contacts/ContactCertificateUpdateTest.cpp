#include "engine/support/CertTestSupport.h"

#include "certstore/CertStore.h"
#include "contacts/ContactCertificateUpdate.h"

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <ctime>

using namespace PxaUtils;

namespace {

// Bob's certificate with another key pair, signed by that key: self-signed,
// but not by the key the store holds for Bob.
CertRef bobWithAnotherKey()
{
    X509* cert = X509_dup(CertTest::makeCertificate("Bob", 5, {}, 1825).x509());
    X509_set_pubkey(cert, CertTest::identityKey());
    X509_sign(cert, CertTest::identityKey(), EVP_sha256());
    return CertRef::adopt(cert);
}

} // namespace

TEST(ContactCertificateUpdate, OnlyACertificateTheStoredKeySignedForItselfReplacesTheContact)
{
    CertTest::StoreHome home;
    const CertRef alice = CertTest::makeCertificate("Alice", 9);
    const CertRef bob = CertTest::makeCertificate("Bob", 1, {}, 365);
    const CertRef carol = CertTest::makeCertificate("Carol", 8);
    for (const CertRef& cert : { alice, bob, carol })
        ASSERT_TRUE(CertStore::addCertificate(cert).ok());

    struct Case {
        const char* what;
        CertRef cert;
        bool renews;
    };
    const Case cases[] = {
        {"renewed for five years", CertTest::makeCertificate("Bob", 2, {}, 1825), true},
        {"another issuer of the same name and key", CertTest::makeCertificate("Bob", 3, "Mallory", 1825), false},
        {"valid for a shorter time", CertTest::makeCertificate("Bob", 4, {}, 100), false},
        {"another key pair", bobWithAnotherKey(), false},
        {"the stored certificate itself", bob, false},
        {"another name", CertTest::makeCertificate("Bobby", 6, {}, 1825), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CertRef stored = ContactCertificateUpdate::renewedFrom(c.cert);
        EXPECT_EQ(static_cast<bool>(stored), c.renews);
        if (stored)
            EXPECT_TRUE(stored.sameCertificate(bob));
    }

    const CertRef renewed = cases[0].cert;
    ASSERT_TRUE(ContactCertificateUpdate::apply(bob, renewed).ok());
    std::vector<CertRef> all;
    ASSERT_TRUE(CertStore::enumerate(all).ok());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(all[1].sameCertificate(renewed)) << "the contact keeps its place";
    EXPECT_TRUE(ContactCertificateUpdate::updatedText(renewed).starts_with("Updated the certificate of Bob (same key, valid until "));
}
