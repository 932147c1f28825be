#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PxaUtils {

// The properties a certificate carries in the store beside its encoding. They
// never travel with the certificate's DER bytes (a key file holds none of them).
struct CertProperties {
    std::u16string description;
    std::u16string friendlyName;
    // Name of the key container that holds the certificate's private key;
    // empty for a certificate without one (every contact's).
    std::u16string keyContainer;
};

// A shared, reference-counted reference to one X.509 certificate and its store
// properties. Copying shares the certificate; the last reference frees it. A
// default-constructed reference is "none".
class CertRef {
public:
    CertRef() = default;

    // Parses exactly one DER certificate that fills the whole buffer; none when
    // the bytes are anything else.
    [[nodiscard]] static CertRef fromDer(const uint8_t* data, size_t size);
    [[nodiscard]] static CertRef fromDer(const std::vector<uint8_t>& der);
    // Takes over the caller's reference to `cert` (none for nullptr); its
    // encoding is taken from the object as it is now.
    [[nodiscard]] static CertRef adopt(X509* cert);
    // Adds a reference of its own to `cert` (none for nullptr).
    [[nodiscard]] static CertRef share(X509* cert);

    // A new reference to the same certificate (and the same bytes) whose store
    // properties are its own, starting empty.
    [[nodiscard]] CertRef withOwnProperties() const;

    [[nodiscard]] bool isNull() const { return !m_data; }
    explicit operator bool() const { return static_cast<bool>(m_data); }

    // The certificate for engine code (CMS, signing); valid while any reference
    // lives. nullptr for none.
    [[nodiscard]] X509* x509() const;

    // The certificate's DER encoding, byte for byte as it was read (a parsed
    // certificate is not re-encoded); empty for none.
    [[nodiscard]] std::vector<uint8_t> der() const;
    // SHA-256 of the DER encoding in lower-case hex; empty for none.
    [[nodiscard]] std::string sha256Hex() const;
    // The subject's first common name; empty when there is none.
    [[nodiscard]] std::u16string commonName() const;
    // The subject's attribute values in encoding order, separated by ", ".
    [[nodiscard]] std::u16string subjectSimpleName() const;
    // The value a contact is named by, as UTF-8: the subject's common name,
    // else its first organisational unit, organisation or e-mail attribute
    // (the first of these that is not empty), else its first attribute.
    // Empty when the subject has none; false when the chosen value, or one
    // passed over on the way, cannot be converted to UTF-8.
    [[nodiscard]] bool displayNameUtf8(std::string& name) const;

    // True when both are present and have the same issuer (the same DER
    // bytes) and serial number.
    [[nodiscard]] bool sameCertificate(const CertRef& other) const;
    // True when both refer to the very same shared certificate object.
    [[nodiscard]] bool sharesWith(const CertRef& other) const { return m_data && m_data == other.m_data; }

    // Store properties. Copies share them, as they share the certificate.
    [[nodiscard]] CertProperties properties() const;
    void setProperties(const CertProperties& properties);

private:
    struct Data;
    std::shared_ptr<Data> m_data;
};

// True when `certificate`'s issuer has exactly the DER bytes of `issuer` and
// its serial number is `serial`. Names are compared byte for byte: a name
// that differs only in letter case or spaces (which X509_NAME_cmp ignores) is
// another issuer, so nobody can pass a certificate off as another one by
// choosing a look-alike issuer name.
[[nodiscard]] bool namesCertificate(X509* certificate, const X509_NAME* issuer, const ASN1_INTEGER* serial);
// True when both names have the same DER bytes.
[[nodiscard]] bool sameNameBytes(const X509_NAME* a, const X509_NAME* b);

} // namespace PxaUtils
