// Fuzzes the key envelope reader on envelope file contents. A fixed identity,
// "Fuzz Owner", lives in a private data home set up once, so that inputs made
// for it reach the RecipientInfo decryption and the key record checks, not
// only the decoder.
#include "core/Progress.h"
#include "core/Utf.h"
#include "certstore/CertRef.h"
#include "certstore/CertStore.h"
#include "crypto/Envelope.h"
#include "identity/KeyContainer.h"
#include "crypto/SessionKey.h"
#include "identity/CertificateKey.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace PxaUtils;

namespace {

// Test identity of this fuzz target only (RSA 1024 keeps each decryption fast).
const char OwnerKey[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIICdwIBADANBgkqhkiG9w0BAQEFAASCAmEwggJdAgEAAoGBAMvG92tlTxSyuJzZ\n"
    "9aE7Iqg3SAjeszEF0J4I1AKzw9an0CHlTsxSUzpDVq0VFBooTn1e22LM7LM2Qumu\n"
    "R1rIYMZIqNxBly+6indpcrCQaXJoLDw9+rKlgGIDcD2Ro1r3gbIKlZWljL88hP1P\n"
    "VlJ/AqlGC49NiJY/BJOY+eDj4sM5AgMBAAECgYA7ExAxIyp8zp70Yb9yoUkXyQbq\n"
    "A12hTZU/60FDE0gn13hgCzD/zLHyBwl+nci5GIxAjho9lzjbb1SQmAR5jfN3ouCZ\n"
    "8JhAwL+/3GRQTG/u6s/s8UEwpbZG4vSC/gPJSyC3aCZsLMumw9b2KqNb4Ci/BC4w\n"
    "VkKB6Du8rkpehwkXMQJBAP91uaQrcwjewmsMP9MVWKiZOs7IYGmoWJEtQh8cGbvE\n"
    "J3MISD1PDxX55W19XXkZ1UoMK5YwpaGNFU3vCs4sVt0CQQDMNURCAgoM7RAlZ/sL\n"
    "ScmzTRqPyhI33rZOYy/NQSFCgSDjHmB1AOk4snA9PLpjlqwdWA66JfYMfLITKdD8\n"
    "bSINAkEAm7sYwIv8RJwHyVpeTj/lHGLNBuIAZGjMFTSR6oUm6uBZbDbQUw+vEqaU\n"
    "xnp2USz+aXWh3J0rW6C2LBxdafJ9wQJBALZTMNiGnZag6vOa/Ug833vZccfEMbP0\n"
    "g21Fnd5zMlEAne5qptCQuarHlvL2D6zvUEj64FtPnXnUs+HsSg23GtkCQAtzn067\n"
    "ktXpcxuwa60kEsrKsasRdQEK7CM+uX8d1XETW2lbHGJjjKd7iR6iX1JCgjrqc2Cx\n"
    "SPO35U050EBdqBI=\n"
    "-----END PRIVATE KEY-----\n";
const char OwnerCertificate[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIICLDCCAZWgAwIBAgIUKebJJWXuuAY8/Iv5Aiq561u0BhAwDQYJKoZIhvcNAQEL\n"
    "BQAwKDETMBEGA1UEAwwKRnV6eiBPd25lcjERMA8GA1UEDAwIUGFyY2VsaXgwHhcN\n"
    "MjYxMjE4MTIyNTA2WhcNNDYxMjEzMTIyNTA2WjAoMRMwEQYDVQQDDApGdXp6IE93\n"
    "bmVyMREwDwYDVQQMDAhQYXJjZWxpeDCBnzANBgkqhkiG9w0BAQEFAAOBjQAwgYkC\n"
    "gYEAy8b3a2VPFLK4nNn1oTsiqDdICN6zMQXQngjUArPD1qfQIeVOzFJTOkNWrRUU\n"
    "GihOfV7bYszsszZC6a5HWshgxkio3EGXL7qKd2lysJBpcmgsPD36sqWAYgNwPZGj\n"
    "WveBsgqVlaWMvzyE/U9WUn8CqUYLj02Ilj8Ek5j54OPiwzkCAwEAAaNTMFEwHQYD\n"
    "VR0OBBYEFG+tIHqclXy3DDlt7YmK+H1/b/vKMB8GA1UdIwQYMBaAFG+tIHqclXy3\n"
    "DDlt7YmK+H1/b/vKMA8GA1UdEwEB/wQFMAMBAf8wDQYJKoZIhvcNAQELBQADgYEA\n"
    "FGwgDRKw5yZxSPYW0kuP7EC9z1+TPi78hznNKaBKF7PDEvQlt3AIGj6GsuS2HOoX\n"
    "7NC44n1YTljGMb7SaMY5JirouzwNYRf3sD/0lF7AYxV6haDjV/v2LhjAoXiKbi7S\n"
    "+XhLEw0yCvQa27NKyupAHA+XVWAJ2AINoYZFlS6oJsQ=\n"
    "-----END CERTIFICATE-----\n";
const char16_t OwnerName[] = u"Fuzz Owner";

bool writeWhole(const std::string& path, const void* data, size_t size, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data, size) == static_cast<ssize_t>(size);
    return ::close(fd) == 0 && ok;
}

// The identity's key goes into its key container as PKCS#8 DER, the
// certificate into the store, filed under that container.
bool installIdentity()
{
    BIO* keyBio = BIO_new_mem_buf(OwnerKey, -1);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    BIO* certBio = BIO_new_mem_buf(OwnerCertificate, -1);
    X509* x509 = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    if (!key || !x509)
        return false;

    unsigned char* der = nullptr;
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    const int length = info ? i2d_PKCS8_PRIV_KEY_INFO(info, &der) : -1;
    PKCS8_PRIV_KEY_INFO_free(info);
    EVP_PKEY_free(key);
    ::mkdir(toUtf8(KeyContainer::folderPath()).c_str(), 0700);
    const bool saved = length > 0
        && writeWhole(toUtf8(KeyContainer::containerFilePath(OwnerName)), der, static_cast<size_t>(length), 0600);
    OPENSSL_free(der);
    if (!saved)
        return false;

    CertRef certificate = CertRef::adopt(x509);
    certificate.setProperties({ u"PXA Root Certificate", u"Parcel Guard File Certificate", OwnerName });
    return CertStore::openStore() && CertStore::addCertificate(certificate).ok() && CertStore::setOwnSubject(OwnerName)
        && CertStore::findOwnCertificate();
}

std::string envelopePath;
std::string homeFolder;

void removeHome()
{
    std::error_code ec;
    std::filesystem::remove_all(homeFolder, ec);
}

void setUpOnce()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/pxafuzz-envelope-XXXXXX";
    if (!::mkdtemp(folder.data()))
        std::abort();
    const std::string home = folder;
    homeFolder = home;
    std::atexit(removeHome);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("TMPDIR", home.c_str(), 1);
    ::mkdir((home + "/data").c_str(), 0700);
    envelopePath = home + "/envelope";
    if (!installIdentity()) {
        std::fprintf(stderr, "fuzz_envelope: the fixed identity could not be installed\n");
        std::abort();
    }
}

bool answer(uint32_t operation, uint64_t total, uint64_t done, UserParameter* userParameter)
{
    // The only report the reader makes: a missing recipient.
    if (operation != EngineError || total != 0 || done != 0 || userParameter->error.code() != 0x8009100Bu)
        std::abort();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUpOnce(), true);
    (void)ready;
    if (!writeWhole(envelopePath, data, size, 0600))
        return 0;
    UserParameter parameter;
    const std::unique_ptr<SessionKey> key = readEnvelope(fromUtf8(envelopePath), &answer, &parameter);
    if (key && !key->hasIv())
        std::abort();
    return 0;
}
