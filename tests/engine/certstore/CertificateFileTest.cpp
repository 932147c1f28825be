#include "engine/support/CertTestSupport.h"

#include "certstore/CertStore.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace PxaUtils;

namespace {

std::u16string u16(const std::filesystem::path& path)
{
    return fromUtf8(path.string());
}

bool run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

} // namespace

TEST(CertificateFile, WritesExactDerOverAnExistingFile)
{
    CertTest::StoreHome home;
    const CertRef cert = CertTest::makeCertificate("Alice", 1);
    const auto folder = home.path() / "out";
    std::filesystem::create_directory(folder);
    const auto path = folder / "alice.pxak";
    CertTest::writeBytes(path, std::string(5000, 'x')); // longer than the certificate
    ASSERT_TRUE(CertStore::writeCertificateFile(cert, u16(path)).ok());
    EXPECT_EQ(CertTest::readBytes(path), cert.der());
    EXPECT_EQ(CertTest::modeOf(path) & 0600u, 0600u);

    EXPECT_FALSE(CertStore::writeCertificateFile(CertRef(), u16(folder / "none.pxak")).ok());
    EXPECT_FALSE(CertStore::writeCertificateFile(cert, u"").ok());
    EXPECT_FALSE(CertStore::writeCertificateFile(cert, u16(folder / "missing" / "a.pxak")).ok());
    // Only the target is in the folder: no temporary file is left beside it.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    EXPECT_EQ(files, std::vector<std::filesystem::path>{path});
}

TEST(CertificateFile, ReadsDerPemBase64AndHexMadeByOtherTools)
{
    CertTest::StoreHome home;
    const CertRef cert = CertTest::makeCertificate("Alice", 1);
    const auto der = home.path() / "alice.pxak";
    ASSERT_TRUE(CertStore::writeCertificateFile(cert, u16(der)).ok());
    const std::string in = "'" + der.string() + "'";
    const std::string dir = "'" + home.path().string() + "/";
    ASSERT_TRUE(run("openssl x509 -inform DER -in " + in + " -outform PEM -out " + dir + "pem'"));
    ASSERT_TRUE(run("base64 -w0 " + in + " > " + dir + "b64'"));
    ASSERT_TRUE(run("base64 -w76 " + in + " > " + dir + "b64lines'"));
    ASSERT_TRUE(run("sed 's/$/\\r/' " + dir + "pem' > " + dir + "pemcrlf'"));
    ASSERT_TRUE(run("od -An -v -tx1 " + in + " > " + dir + "hex'"));
    ASSERT_TRUE(run("iconv -f ASCII -t UTF-16 " + dir + "pem' > " + dir + "pemutf16'"));

    for (const char* name : {"alice.pxak", "pem", "b64", "b64lines", "pemcrlf", "hex", "pemutf16"}) {
        const CertRef read = CertStore::readCertificateFile(u16(home.path() / name)).valueOr(CertRef());
        ASSERT_TRUE(read) << name;
        EXPECT_TRUE(read.sameCertificate(cert)) << name;
        EXPECT_EQ(read.der(), cert.der()) << name;
    }
}

TEST(CertificateFile, AnythingElseIsNoCertificate)
{
    CertTest::StoreHome home;
    const std::vector<uint8_t> der = CertTest::makeCertificate("Alice", 1).der();
    const std::string bytes(der.begin(), der.end());
    std::string base64;
    {
        const auto path = home.path() / "cert";
        CertTest::writeBytes(path, bytes);
        ASSERT_EQ(std::system(("base64 -w0 '" + path.string() + "' > '" + path.string() + ".b64'").c_str()), 0);
        const auto text = CertTest::readBytes(path.string() + ".b64");
        base64.assign(text.begin(), text.end());
    }
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"plain text", "Dear Ann, here is my key.\n"},
        {"truncated DER", bytes.substr(0, bytes.size() - 1)},
        {"DER with a trailing byte", bytes + "x"},
        {"two certificates", bytes + bytes},
        {"Base64 with a foreign character", base64.substr(0, 40) + "*" + base64.substr(40)},
        {"Base64 cut short", base64.substr(0, base64.size() / 2)},
        {"PEM without an end line", "-----BEGIN CERTIFICATE-----\n" + base64 + "\n"},
        {"PEM with mismatched labels", "-----BEGIN CERTIFICATE-----\n" + base64 + "\n-----END X509 CRL-----\n"},
        {"hex with an odd digit", "30 82 0"},
        {"a private key", "-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----\n"},
        {"oversized", std::string(CertStore::MaxCertificateFileSize - bytes.size() + 1, ' ') + bytes},
    };
    for (const auto& [name, content] : cases) {
        const auto path = home.path() / "case";
        CertTest::writeBytes(path, content);
        EXPECT_FALSE(CertStore::readCertificateFile(u16(path))) << name;
    }
    EXPECT_FALSE(CertStore::readCertificateFile(u""));
    EXPECT_FALSE(CertStore::readCertificateFile(u16(home.path() / "missing")));
    EXPECT_FALSE(CertStore::readCertificateFile(u16(home.path()))); // a folder
}

// A certificate whose re-encoding by the library differs from its bytes: the
// key file, the store and der() must keep the bytes as they were received.
TEST(CertificateFile, KeepsReceivedBytesEvenWhenReencodingDiffers)
{
    CertTest::StoreHome home;
    const auto fixture = std::filesystem::path(PXA_TEST_DATA) / "certificates" / "reencoding-differs.der";
    const std::vector<uint8_t> original = CertTest::readBytes(fixture);
    const CertRef cert = CertStore::readCertificateFile(u16(fixture)).valueOr(CertRef());
    ASSERT_TRUE(cert);
    EXPECT_EQ(cert.der(), original);
    const auto copy = home.path() / "copy.pxak";
    ASSERT_TRUE(CertStore::writeCertificateFile(cert, u16(copy)).ok());
    EXPECT_EQ(CertTest::readBytes(copy), original);
    ASSERT_TRUE(CertStore::addCertificate(cert).ok());
    std::vector<CertRef> stored;
    ASSERT_TRUE(CertStore::enumerate(stored).ok());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].der(), original);
}
