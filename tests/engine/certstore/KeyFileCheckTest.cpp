#include "engine/support/CertTestSupport.h"

#include "certstore/CertStore.h"
#include "certstore/CertificateFile.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

using namespace PxaUtils;
using CertStore::KeyFileProblem;

namespace {

// A certificate whose common name is the given ASN.1 string type and bytes,
// taken as they are (nothing checks or converts them), signed with `key`.
CertRef certificateNamed(int type, const std::string& bytes, EVP_PKEY* key = CertTest::sharedKey())
{
    X509* cert = X509_new();
    X509_set_version(cert, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 5);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_NID(name, NID_commonName, type, reinterpret_cast<const unsigned char*>(bytes.data()),
        static_cast<int>(bytes.size()), -1, 0);
    X509_set_issuer_name(cert, name);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    return CertRef::adopt(cert);
}

// Dana's certificate with one byte of the encoded name patched to NUL, as a
// hostile key file would be made: the signature no longer fits, which no
// import looks at.
CertRef certificateWithNulInName()
{
    std::vector<uint8_t> der = CertTest::makeCertificate("DanaXSmith", 9).der();
    const std::string marker = "DanaXSmith";
    auto at = std::search(der.begin(), der.end(), marker.begin(), marker.end());
    while (at != der.end()) {
        at[4] = 0;
        at = std::search(at + 1, der.end(), marker.begin(), marker.end());
    }
    return CertRef::fromDer(der);
}

} // namespace

TEST(KeyFileCheck, RefusesNamesThatCannotBeShown)
{
    struct Case {
        const char* what;
        CertRef cert;
        KeyFileProblem expected;
    };
    const Case cases[] = {
        {"plain name", certificateNamed(V_ASN1_UTF8STRING, "Dana Smith"), KeyFileProblem::None},
        {"non-ASCII name", certificateNamed(V_ASN1_UTF8STRING, "Zo\xC3\xAB \xE5\xBC\xA0"), KeyFileProblem::None},
        {"BMPString name", certificateNamed(V_ASN1_BMPSTRING, std::string("\0Z\0o\0\xEB", 6)), KeyFileProblem::None},
        {"NUL patched into the DER", certificateWithNulInName(), KeyFileProblem::NameCannotBeShown},
        {"NUL in a UTF8String", certificateNamed(V_ASN1_UTF8STRING, std::string("Dana\0Smith", 10)),
            KeyFileProblem::NameCannotBeShown},
        {"bell character", certificateNamed(V_ASN1_UTF8STRING, "Dana\aSmith"), KeyFileProblem::NameCannotBeShown},
        {"line break", certificateNamed(V_ASN1_UTF8STRING, "Dana\nSmith"), KeyFileProblem::NameCannotBeShown},
        {"escape sequence", certificateNamed(V_ASN1_UTF8STRING, "\x1b[2J"), KeyFileProblem::NameCannotBeShown},
        {"C1 control (U+0085)", certificateNamed(V_ASN1_UTF8STRING, "Dana\xC2\x85"), KeyFileProblem::NameCannotBeShown},
        {"DEL", certificateNamed(V_ASN1_UTF8STRING, "Dana\x7F"), KeyFileProblem::NameCannotBeShown},
        {"broken UTF-8", certificateNamed(V_ASN1_UTF8STRING, "Dana\xC3\x28"), KeyFileProblem::NameCannotBeShown},
        {"overlong UTF-8", certificateNamed(V_ASN1_UTF8STRING, "\xC0\xAF"), KeyFileProblem::NameCannotBeShown},
        {"UTF-8 surrogate", certificateNamed(V_ASN1_UTF8STRING, "\xED\xA0\x80"), KeyFileProblem::NameCannotBeShown},
        {"lone BMP surrogate", certificateNamed(V_ASN1_BMPSTRING, std::string("\xD8\x00", 2)),
            KeyFileProblem::NameCannotBeShown},
        {"only spaces", certificateNamed(V_ASN1_UTF8STRING, "   "), KeyFileProblem::NameCannotBeShown},
        {"only no-break and ideographic spaces", certificateNamed(V_ASN1_UTF8STRING, "\xC2\xA0\xE3\x80\x80"),
            KeyFileProblem::NameCannotBeShown},
        {"empty name", certificateNamed(V_ASN1_UTF8STRING, ""), KeyFileProblem::NameCannotBeShown},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.cert) << c.what;
        EXPECT_EQ(CertStore::checkKeyFileCertificate(c.cert), c.expected) << c.what;
    }
    EXPECT_STREQ(CertStore::keyFileProblemText(KeyFileProblem::NameCannotBeShown),
        "This key file's name contains characters that cannot be shown.");
}

TEST(KeyFileCheck, RefusesKeysOtherThanRsa)
{
    EVP_PKEY* ec = EVP_EC_gen("P-256");
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(CertStore::checkKeyFileCertificate(certificateNamed(V_ASN1_UTF8STRING, "Erin", ec)),
        KeyFileProblem::NotRsaKey);
    EVP_PKEY_free(ec);
    EXPECT_STREQ(CertStore::keyFileProblemText(KeyFileProblem::NotRsaKey),
        "This key file does not hold an RSA key; Parcelix cannot encrypt for it.");
}

TEST(KeyFileCheck, ReadsOnlyRegularFilesAndNeverWaits)
{
    CertTest::StoreHome home;
    const CertRef cert = CertTest::makeCertificate("Alice", 1);
    const auto file = home.path() / "alice.pxak";
    ASSERT_TRUE(CertStore::writeCertificateFile(cert, fromUtf8(file.string())).ok());
    const auto fifo = home.path() / "fifo.pxak";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto link = home.path() / "link.pxak";
    std::filesystem::create_symlink(file, link);
    const auto folder = home.path() / "folder.pxak";
    std::filesystem::create_directory(folder);

    const Result<CertRef> read = CertStore::readCertificateFile(fromUtf8(file.string()));
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read.value().sameCertificate(cert));
    // A FIFO without a writer would block an ordinary open for good.
    const auto start = std::chrono::steady_clock::now();
    for (const auto& path : {fifo, link, folder, std::filesystem::path("/dev/zero")})
        EXPECT_TRUE(CertStore::readCertificateFile(fromUtf8(path.string())).error().is(ErrorCode::InvalidData)) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(CertStore::readCertificateFile(fromUtf8((home.path() / "absent.pxak").string())).error().is(
        ErrorCode::FileNotFound));
}

TEST(KeyFileCheck, SameCertificateMeansTheSameIssuerBytes)
{
    // X509_NAME_cmp ignores letter case and runs of spaces, so a CA named
    // " dana   SMITH " would issue "the same" serial 77 as Dana Smith's own.
    const CertRef mallory = CertTest::makeCertificate("Mallory", 77, " dana   SMITH ");
    const CertRef dana = CertTest::makeCertificate("Dana Smith", 77);
    ASSERT_EQ(X509_NAME_cmp(X509_get_issuer_name(mallory.x509()), X509_get_issuer_name(dana.x509())), 0);
    EXPECT_FALSE(mallory.sameCertificate(dana));
    EXPECT_FALSE(namesCertificate(dana.x509(), X509_get_issuer_name(mallory.x509()), X509_get0_serialNumber(dana.x509())));
    EXPECT_TRUE(dana.sameCertificate(CertRef::fromDer(dana.der())));

    CertTest::StoreHome home;
    ASSERT_TRUE(CertStore::addCertificate(mallory).ok());
    EXPECT_FALSE(CertStore::findDuplicate(dana));
    ASSERT_TRUE(CertStore::addCertificate(dana).ok());
    std::vector<CertRef> stored;
    ASSERT_TRUE(CertStore::enumerate(stored).ok());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(CertStore::findByIssuerAndSerial(X509_get_issuer_name(dana.x509()), X509_get0_serialNumber(dana.x509()))
                    .sameCertificate(dana));
}
