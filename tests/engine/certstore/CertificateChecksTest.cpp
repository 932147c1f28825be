#include "engine/support/CertTestSupport.h"

#include "certstore/CertStore.h"
#include "certstore/CertificateEmail.h"
#include "certstore/CertificateValidity.h"
#include "certstore/KeyStrength.h"
#include "contacts/ImportReview.h"

#include <gtest/gtest.h>

#include <openssl/x509v3.h>

#include <ctime>
#include <map>

using namespace PxaUtils;

namespace {

constexpr int64_t Day = 24 * 3600;

// What a test certificate differs in; everything else is a plain self-signed
// certificate of the shared test key.
struct Shape {
    std::string cn = "Erin";
    EVP_PKEY* key = CertTest::sharedKey();
    int64_t notBefore = -Day; // relative to now
    int64_t notAfter = 365 * Day;
    std::string subjectEmail;
    std::string altNameEmails; // "email:a@x,email:b@y"
};

CertRef make(const Shape& shape)
{
    X509* cert = X509_new();
    X509_set_version(cert, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 77);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_UTF8,
        reinterpret_cast<const unsigned char*>(shape.cn.c_str()), -1, -1, 0);
    if (!shape.subjectEmail.empty())
        X509_NAME_add_entry_by_NID(name, NID_pkcs9_emailAddress, MBSTRING_ASC,
            reinterpret_cast<const unsigned char*>(shape.subjectEmail.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_gmtime_adj(X509_getm_notBefore(cert), static_cast<long>(shape.notBefore));
    X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(shape.notAfter));
    if (!shape.altNameEmails.empty()) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, shape.altNameEmails.c_str());
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_set_pubkey(cert, shape.key);
    X509_sign(cert, shape.key, EVP_sha256());
    return CertRef::adopt(cert);
}

EVP_PKEY* rsaKey(unsigned bits)
{
    // Kept for the whole program (never destroyed, so the keys stay reachable).
    static auto& keys = *new std::map<unsigned, EVP_PKEY*>;
    EVP_PKEY*& key = keys[bits];
    if (!key)
        key = EVP_RSA_gen(bits);
    return key;
}

int64_t now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

} // namespace

TEST(CertificateChecks, KeySizesAreRefusedAskedOrAccepted)
{
    CertTest::StoreHome home;
    struct Case {
        unsigned bits;
        KeyStrength strength;
        bool refused;
        int weakBits;
    };
    const Case cases[] = {
        {512, KeyStrength::TooWeak, true, 0},
        {1024, KeyStrength::Weak, false, 1024},
        {1536, KeyStrength::Weak, false, 1536},
        {2048, KeyStrength::Strong, false, 0},
        {4096, KeyStrength::Strong, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Shape shape;
        shape.key = rsaKey(c.bits);
        const CertRef cert = make(shape);
        EXPECT_EQ(rsaKeyBits(cert), static_cast<int>(c.bits));
        EXPECT_EQ(keyStrength(cert), c.strength);
        const ImportReview review = reviewImport(cert, now());
        EXPECT_EQ(review.refused(), c.refused) << review.refusal;
        EXPECT_EQ(review.weakKeyBits, c.weakBits);
    }
    Shape tiny;
    tiny.key = rsaKey(512);
    EXPECT_EQ(reviewImport(make(tiny), now()).refusal,
        "The key of this certificate is too weak (512 bits): Parcelix needs at least 1024 bits.");
    EXPECT_EQ(weakKeyText(1024),
        "The key of this certificate is weak (1024 bits): others may be able to read what you send to it.");
}

TEST(CertificateChecks, ValidityPeriodIsToldWithItsDate)
{
    CertTest::StoreHome home;
    Shape expired;
    expired.notBefore = -400 * Day;
    expired.notAfter = -10 * Day;
    Shape future;
    future.notBefore = 30 * Day;
    future.notAfter = 400 * Day;
    const CertRef valid = make(Shape{});
    const CertRef old = make(expired);
    const CertRef early = make(future);

    EXPECT_EQ(validityAt(valid, now()), Validity::Valid);
    EXPECT_EQ(validityAt(old, now()), Validity::Expired);
    EXPECT_EQ(validityAt(early, now()), Validity::NotYetValid);
    // A moment inside the expired one's period: it was valid then, as a
    // signature made at that time needs to know.
    EXPECT_EQ(validityAt(old, now() - 100 * Day), Validity::Valid);

    EXPECT_EQ(reviewImport(valid, now()).validity, "");
    EXPECT_EQ(reviewImport(old, now()).validity, "This certificate expired on " + formatDate(now() - 10 * Day) + ".");
    EXPECT_EQ(reviewImport(early, now()).validity,
        "This certificate is valid only from " + formatDate(now() + 30 * Day) + ".");
    EXPECT_EQ(formatDate(0), "1970-01-01");
    EXPECT_EQ(formatDate(951782400), "2000-02-29");
}

TEST(CertificateChecks, EmailComesFromTheSubjectOrTheAlternativeName)
{
    struct Case {
        const char* what;
        std::string subject;
        std::string altNames;
        std::u16string email;
    };
    const Case cases[] = {
        {"none", "", "", u""},
        {"subject only", "erin@example.org", "", u"erin@example.org"},
        {"alternative name only", "", "DNS:example.org,email:erin@example.net,email:e2@example.net",
            u"erin@example.net"},
        {"subject wins", "erin@example.org", "email:other@example.net", u"erin@example.org"},
        {"address with a space", "erin @example.org", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shape shape;
        shape.subjectEmail = c.subject;
        shape.altNameEmails = c.altNames;
        EXPECT_EQ(certificateEmail(make(shape)), c.email);
    }
}

TEST(CertificateChecks, ImportReviewNamesTheLookAlikeAndRefusesHiddenCharacters)
{
    CertTest::StoreHome home;
    ASSERT_TRUE(CertStore::addCertificate(CertTest::makeCertificate("Bob", 1)).ok());
    Shape cyrillic;
    cyrillic.cn = "\xD0\x92\xD0\xBE" "b"; // "Воb"
    const ImportReview review = reviewImport(make(cyrillic), now());
    EXPECT_FALSE(review.refused());
    EXPECT_EQ(review.lookAlike, u"Bob");
    EXPECT_EQ(lookAlikeText(u"\u0412\u043Eb", u"Bob"),
        "The name \"\xD0\x92\xD0\xBE" "b\" (U+0412 U+043E) looks like the contact \"Bob\" (U+0042 U+006F).");

    Shape override;
    override.cn = "Bob\xE2\x80\xAEgnp.exe";
    EXPECT_EQ(reviewImport(make(override), now()).refusal,
        "The name contains the invisible character U+202E, which can hide or reorder what is shown.");
    // The certificate already stored is not its own look-alike.
    EXPECT_EQ(reviewImport(CertTest::makeCertificate("Bob", 1), now()).lookAlike, u"");
}
