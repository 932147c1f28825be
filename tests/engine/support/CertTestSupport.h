#pragma once

// Helpers for certificate tests: a private data home for the store and key
// containers, and quickly made certificates signed with one RSA key shared by
// the whole test program (generating RSA 3072 keys for every case would make
// the tests slow without testing anything more).

#include "engine/support/TestFolder.h"

#include "core/Utf.h"
#include "certstore/CertRef.h"
#include "identity/KeyContainer.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace CertTest {

// A data home, configuration home and temporary folder of the test's own.
class StoreHome {
public:
    StoreHome()
        : m_data("XDG_DATA_HOME", (m_folder.path() / "data").string())
        , m_config("XDG_CONFIG_HOME", (m_folder.path() / "config").string())
        , m_tmp("TMPDIR", m_folder.path().string())
    {
    }
    const std::filesystem::path& path() const { return m_folder.path(); }
    std::filesystem::path data() const { return m_folder.path() / "data"; }

private:
    TestFolder m_folder;
    ScopedEnv m_data;
    ScopedEnv m_config;
    ScopedEnv m_tmp;
};

inline EVP_PKEY* sharedKey()
{
    static EVP_PKEY* key = EVP_RSA_gen(2048);
    return key;
}

// The key pair seeded into key containers: another one than the contacts'
// shared key, since the user is whoever holds the private key, and a contact
// made with sharedKey() must not count as the user's own.
inline EVP_PKEY* identityKey()
{
    static EVP_PKEY* key = EVP_RSA_gen(2048);
    return key;
}

// A self-signed certificate with common name `cn` (then title "Parcelix",
// as identities have) and the given serial number.
inline PxaUtils::CertRef makeCertificate(const std::string& cn, long serial, const std::string& issuerCn = {},
    long validDays = 365)
{
    X509* cert = X509_new();
    X509_set_version(cert, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_NID(subject, NID_commonName, MBSTRING_UTF8,
        reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    X509_NAME_add_entry_by_NID(subject, NID_title, MBSTRING_UTF8,
        reinterpret_cast<const unsigned char*>("Parcelix"), -1, -1, 0);
    X509_NAME* issuer = X509_get_issuer_name(cert);
    const std::string issuerName = issuerCn.empty() ? cn : issuerCn;
    X509_NAME_add_entry_by_NID(issuer, NID_commonName, MBSTRING_UTF8,
        reinterpret_cast<const unsigned char*>(issuerName.c_str()), -1, -1, 0);
    X509_NAME_add_entry_by_NID(issuer, NID_title, MBSTRING_UTF8,
        reinterpret_cast<const unsigned char*>("Parcelix"), -1, -1, 0);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * validDays);
    X509_set_pubkey(cert, sharedKey());
    X509_sign(cert, sharedKey(), EVP_sha256());
    return PxaUtils::CertRef::adopt(cert);
}

// Puts the identity key into the key container named `name`, so that an
// identity made for that name reuses it instead of generating a new one.
inline void seedKeyContainer(const std::u16string& name)
{
    const std::string folder = PxaUtils::toUtf8(PxaUtils::KeyContainer::folderPath());
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    unsigned char* der = nullptr;
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(identityKey());
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
    PKCS8_PRIV_KEY_INFO_free(info);
    const std::string path = PxaUtils::toUtf8(PxaUtils::KeyContainer::containerFilePath(name));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, der, static_cast<size_t>(length));
        ::close(fd);
    }
    OPENSSL_free(der);
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline unsigned modeOf(const std::filesystem::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace CertTest
