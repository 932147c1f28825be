#include "engine/support/CertTestSupport.h"

#include "core/SystemError.h"
#include "certstore/CertStore.h"
#include "certstore/CertificateFile.h"
#include "identity/IdentityCertificate.h"
#include "identity/KeyContainer.h"

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <array>
#include <atomic>
#include <thread>
#include <ctime>
#include <cstdio>

using namespace PxaUtils;

namespace {

std::string runCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    std::array<char, 4096> buffer {};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    ::pclose(pipe);
    return output;
}

} // namespace

// One real identity with a newly generated key pair; the other tests reuse a
// seeded key container to stay fast.
TEST(Identity, NewIdentityIsSelfSignedSha1RsaV3ForFiveYears)
{
    CertTest::StoreHome home;
    ASSERT_TRUE(KeyContainer::acquireContext());
    const Result<CertItem> made = CertStore::createIdentity(u"Ann Example");
    ASSERT_TRUE(made.ok()) << made.error().code();
    const CertItem& item = made.value();
    ASSERT_TRUE(item.certificate());
    EXPECT_EQ(item.name(), u"Ann Example");
    X509* cert = item.certificate().x509();

    EXPECT_EQ(X509_get_version(cert), X509_VERSION_3);
    EXPECT_EQ(X509_get_signature_nid(cert), NID_sha1WithRSAEncryption);
    EXPECT_EQ(X509_get_ext_count(cert), 0);
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(cert), X509_get_issuer_name(cert)), 0);
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
    EXPECT_EQ(ASN1_STRING_length(serial), 16);
    EXPECT_EQ(ASN1_STRING_type(serial), V_ASN1_INTEGER); // positive
    EXPECT_EQ(EVP_PKEY_get_bits(X509_get0_pubkey(cert)), 3072);
    EVP_PKEY* pub = X509_get0_pubkey(cert);
    EXPECT_EQ(X509_verify(cert, pub), 1);

    const CertProperties props = item.certificate().properties();
    EXPECT_EQ(props.description, u"PXA Root Certificate");
    EXPECT_EQ(props.friendlyName, u"Parcel Guard File Certificate");
    EXPECT_EQ(props.keyContainer, u"Ann Example");

    // The independent reading of the openssl command line.
    const auto der = home.path() / "ann.der";
    ASSERT_TRUE(CertStore::writeCertificateFile(item.certificate(), fromUtf8(der.string())).ok());
    const std::string text = runCommand("openssl x509 -inform DER -noout -text -nameopt RFC2253 -in '" + der.string() + "'");
    EXPECT_NE(text.find("Version: 3 (0x2)"), std::string::npos) << text;
    EXPECT_NE(text.find("Signature Algorithm: sha1WithRSAEncryption"), std::string::npos) << text;
    EXPECT_NE(text.find("Issuer: title=Parcelix,CN=Ann Example"), std::string::npos) << text;
    EXPECT_NE(text.find("Subject: title=Parcelix,CN=Ann Example"), std::string::npos) << text;
    EXPECT_NE(text.find("Public-Key: (3072 bit)"), std::string::npos) << text;
    EXPECT_EQ(text.find("X509v3"), std::string::npos) << text; // no extensions
    const std::string dates = runCommand("openssl x509 -inform DER -noout -dates -in '" + der.string() + "'");
    const size_t before = dates.find("notBefore=");
    const size_t after = dates.find("notAfter=");
    ASSERT_NE(before, std::string::npos);
    ASSERT_NE(after, std::string::npos);
    // "Mon DD HH:MM:SS YYYY GMT": the same moment, five years on.
    std::string start = dates.substr(before + 10, dates.find('\n', before) - before - 10);
    std::string end = dates.substr(after + 9, dates.find('\n', after) - after - 9);
    const int startYear = std::stoi(start.substr(start.size() - 8, 4));
    EXPECT_EQ(end.substr(end.size() - 8, 4), std::to_string(startYear + 5));
    if (start.substr(0, 6) != "Feb 29")
        EXPECT_EQ(start.substr(0, start.size() - 8), end.substr(0, end.size() - 8));

    // The key pair lives in the container named by the owner's name, and a
    // second identity for that name reuses it.
    EXPECT_EQ(CertTest::modeOf(toUtf8(KeyContainer::containerFilePath(u"Ann Example"))), 0600u);
    const CertItem again = CertStore::createIdentity(u"Ann Example").valueOr(CertItem());
    ASSERT_TRUE(again.certificate());
    EXPECT_FALSE(again.certificate().sameCertificate(item.certificate())); // a new serial number
    EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(again.certificate().x509()), pub), 1);
}

TEST(Identity, NamesAreAttributeValuesNotParsedText)
{
    CertTest::StoreHome home;
    const std::u16string names[] = {
        u"Smith, John",
        u"O'Brien \"Bob\"",
        u"a+b=c; CN=Mallory",
        u"Zo\u00eb \u540d\u524d \U0001F511",
        std::u16string(64, u'x'),
        u"Ann / ../../escape",
    };
    for (const std::u16string& name : names) {
        CertTest::seedKeyContainer(name);
        const CertItem item = CertStore::createIdentity(name).valueOr(CertItem());
        ASSERT_TRUE(item.certificate()) << toUtf8(name);
        X509_NAME* subject = X509_get_subject_name(item.certificate().x509());
        ASSERT_EQ(X509_NAME_entry_count(subject), 2) << toUtf8(name);
        EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(X509_NAME_get_entry(subject, 0))), NID_commonName);
        EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(X509_NAME_get_entry(subject, 1))), NID_title);
        EXPECT_EQ(item.certificate().commonName(), name);
        EXPECT_EQ(CertStore::displayName(item.certificate()), name);
        // A certificate made from such a name reads back through a key file.
        const std::string path = (home.path() / "key.pxak").string();
        ASSERT_TRUE(CertStore::writeCertificateFile(item.certificate(), fromUtf8(path)).ok());
        EXPECT_TRUE(CertStore::readCertificateFile(fromUtf8(path)).value().sameCertificate(item.certificate()));
    }
}

TEST(Identity, NamesX509CannotHoldFailClearlyAndMakeNoKey)
{
    CertTest::StoreHome home;
    const std::u16string names[] = {
        u"",
        std::u16string(65, u'x'),
        std::u16string(u"Ann\0Bob", 7),
        std::u16string(1, char16_t(0xD800)) + u"Ann", // a lone surrogate
    };
    for (const std::u16string& name : names) {
        const Result<CertItem> made = CertStore::createIdentity(name);
        EXPECT_FALSE(made.ok()) << name.size();
        EXPECT_TRUE(made.error().is(ErrorCode::InvalidName)) << name.size();
        EXPECT_FALSE(KeyContainer::exists(name));
    }
    EXPECT_FALSE(std::filesystem::exists(home.data() / "Parcelix Keys"));

    EXPECT_TRUE(CertStore::createIdentityCertificate(u"Ann", u"Parcelix", u"", u"Friendly").error().is(
        ErrorCode::InvalidParameter));
}

TEST(Identity, ValidityEndsFiveYearsLaterAndLeapDayBecomesFebruary28)
{
    struct Case {
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        {"2024-02-29 12:34:56", "2029-02-28 12:34:56"},
        {"2028-02-29 00:00:00", "2033-02-28 00:00:00"},
        {"2023-02-28 23:59:59", "2028-02-28 23:59:59"}, // 2028 is a leap year: no shift
        {"2027-03-01 08:00:00", "2032-03-01 08:00:00"},
        {"2099-12-31 23:59:59", "2104-12-31 23:59:59"},
        {"2047-06-30 10:00:00", "2052-06-30 10:00:00"}, // crosses into GeneralizedTime
    };
    auto parse = [](const char* text) {
        struct tm parts {};
        strptime(text, "%Y-%m-%d %H:%M:%S", &parts);
        return static_cast<int64_t>(timegm(&parts));
    };
    for (const Case& c : cases)
        EXPECT_EQ(CertStore::fiveYearsLater(parse(c.start)), parse(c.end)) << c.start;

    // And in a certificate created on a leap day.
    CertTest::StoreHome home;
    CertTest::seedKeyContainer(u"Leap");
    const CertRef cert = CertStore::createIdentityCertificateAt(u"Leap", u"Parcelix", u"PXA Root Certificate",
        u"Parcel Guard File Certificate", parse("2024-02-29 12:34:56")).valueOr(CertRef());
    ASSERT_TRUE(cert);
    int day = 0;
    int seconds = 0;
    ASSERT_EQ(ASN1_TIME_diff(&day, &seconds, X509_get0_notBefore(cert.x509()), X509_get0_notAfter(cert.x509())), 1);
    EXPECT_EQ(day, 1826); // 2024-02-29 .. 2029-02-28, the same time of day
    EXPECT_EQ(seconds, 0);
    struct tm end {};
    ASSERT_EQ(ASN1_TIME_to_tm(X509_get0_notAfter(cert.x509()), &end), 1);
    EXPECT_EQ(end.tm_year + 1900, 2029);
    EXPECT_EQ(end.tm_mon, 1);
    EXPECT_EQ(end.tm_mday, 28);
}

TEST(Identity, ContextInitialisesOnceFromAnyThread)
{
    std::vector<std::thread> threads;
    std::atomic<int> ready {0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { ready += KeyContainer::acquireContext() ? 1 : 0; });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(ready.load(), 8);
}

TEST(Identity, DamagedKeyContainerIsRefusedAndKept)
{
    CertTest::StoreHome home;
    CertTest::seedKeyContainer(u"Ann");
    const auto path = std::filesystem::path(toUtf8(KeyContainer::containerFilePath(u"Ann")));
    CertTest::writeBytes(path, "not a key");
    EXPECT_FALSE(CertStore::createIdentity(u"Ann").ok());
    EXPECT_EQ(CertTest::readBytes(path), std::vector<uint8_t>({'n', 'o', 't', ' ', 'a', ' ', 'k', 'e', 'y'}));
}
