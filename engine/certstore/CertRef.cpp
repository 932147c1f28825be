#include "certstore/CertRef.h"

#include "core/OpenSslUtil.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace PxaUtils {

struct CertRef::Data {
    Ossl::X509Ptr cert;
    // The encoding exactly as it was read (or as made, for a new certificate):
    // re-encoding a parsed certificate need not give back the same bytes.
    std::shared_ptr<const std::vector<uint8_t>> encoded;
    std::mutex mutex; // guards properties; the certificate itself is read-only
    CertProperties properties;
};

namespace {

std::shared_ptr<const std::vector<uint8_t>> encode(X509* cert)
{
    const int length = i2d_X509(cert, nullptr);
    if (length <= 0)
        return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(length));
    unsigned char* p = bytes->data();
    if (i2d_X509(cert, &p) != length)
        return nullptr;
    return bytes;
}

} // namespace

CertRef CertRef::fromDer(const uint8_t* data, size_t size)
{
    if (!data || size == 0 || size > static_cast<size_t>(LONG_MAX))
        return {};
    const unsigned char* p = data;
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(size));
    if (!cert) {
        ERR_clear_error(); // a refused input leaves nothing on the thread's error queue
        return {};
    }
    if (p != data + size) { // trailing bytes: not one certificate
        X509_free(cert);
        return {};
    }
    CertRef ref;
    ref.m_data = std::make_shared<Data>();
    ref.m_data->cert.reset(cert);
    ref.m_data->encoded = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    return ref;
}

CertRef CertRef::fromDer(const std::vector<uint8_t>& der)
{
    return fromDer(der.data(), der.size());
}

CertRef CertRef::adopt(X509* cert)
{
    CertRef ref;
    if (!cert)
        return ref;
    Ossl::X509Ptr owner(cert);
    auto encoded = encode(cert);
    if (!encoded)
        return ref;
    ref.m_data = std::make_shared<Data>();
    ref.m_data->cert = std::move(owner);
    ref.m_data->encoded = std::move(encoded);
    return ref;
}

CertRef CertRef::share(X509* cert)
{
    if (!cert || X509_up_ref(cert) != 1)
        return {};
    return adopt(cert);
}

CertRef CertRef::withOwnProperties() const
{
    CertRef ref;
    if (!m_data || X509_up_ref(m_data->cert.get()) != 1)
        return ref;
    ref.m_data = std::make_shared<Data>();
    ref.m_data->cert.reset(m_data->cert.get());
    ref.m_data->encoded = m_data->encoded;
    return ref;
}

X509* CertRef::x509() const
{
    return m_data ? m_data->cert.get() : nullptr;
}

std::vector<uint8_t> CertRef::der() const
{
    return m_data ? *m_data->encoded : std::vector<uint8_t>();
}

std::string CertRef::sha256Hex() const
{
    if (!m_data)
        return {};
    const std::vector<uint8_t>& bytes = *m_data->encoded;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &digestLength, EVP_sha256(), nullptr) != 1)
        return {};
    return Ossl::toHex(digest, digestLength);
}

std::u16string CertRef::commonName() const
{
    X509* cert = x509();
    if (!cert)
        return {};
    const X509_NAME* subject = X509_get_subject_name(cert);
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return {};
    return Ossl::asn1ToUtf16(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
}

std::u16string CertRef::subjectSimpleName() const
{
    X509* cert = x509();
    if (!cert)
        return {};
    const X509_NAME* subject = X509_get_subject_name(cert);
    std::u16string text;
    const int count = X509_NAME_entry_count(subject);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += u", ";
        text += Ossl::asn1ToUtf16(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i)));
    }
    return text;
}

bool CertRef::displayNameUtf8(std::string& name) const
{
    name.clear();
    X509* cert = x509();
    if (!cert)
        return true;
    const X509_NAME* subject = X509_get_subject_name(cert);
    const auto convert = [&name](const X509_NAME_ENTRY* entry) {
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        if (length < 0) {
            ERR_clear_error();
            return false;
        }
        name.assign(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
        OPENSSL_free(utf8);
        return true;
    };
    for (const int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
        const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
        if (index < 0)
            continue;
        if (!convert(X509_NAME_get_entry(subject, index)))
            return false;
        if (!name.empty())
            return true;
    }
    if (X509_NAME_entry_count(subject) > 0)
        return convert(X509_NAME_get_entry(subject, 0));
    return true;
}

bool CertRef::sameCertificate(const CertRef& other) const
{
    X509* a = x509();
    X509* b = other.x509();
    if (!a || !b)
        return false;
    return namesCertificate(a, X509_get_issuer_name(b), X509_get0_serialNumber(b));
}

bool sameNameBytes(const X509_NAME* a, const X509_NAME* b)
{
    const unsigned char* aDer = nullptr;
    const unsigned char* bDer = nullptr;
    size_t aLength = 0;
    size_t bLength = 0;
    if (!a || !b || X509_NAME_get0_der(a, &aDer, &aLength) != 1 || X509_NAME_get0_der(b, &bDer, &bLength) != 1) {
        ERR_clear_error();
        return false;
    }
    return aLength == bLength && std::memcmp(aDer, bDer, aLength) == 0;
}

bool namesCertificate(X509* certificate, const X509_NAME* issuer, const ASN1_INTEGER* serial)
{
    if (!certificate || !issuer || !serial)
        return false;
    return ASN1_INTEGER_cmp(X509_get0_serialNumber(certificate), serial) == 0
        && sameNameBytes(X509_get_issuer_name(certificate), issuer);
}

CertProperties CertRef::properties() const
{
    if (!m_data)
        return {};
    std::lock_guard lock(m_data->mutex);
    return m_data->properties;
}

void CertRef::setProperties(const CertProperties& properties)
{
    if (!m_data)
        return;
    std::lock_guard lock(m_data->mutex);
    m_data->properties = properties;
}

} // namespace PxaUtils
