#include "identity/IdentityCertificate.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "identity/KeyContainer.h"
#include "core/OpenSslUtil.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <ctime>

namespace PxaUtils::CertStore {

namespace {

// Whether X.509 can hold `value` as a name attribute: not empty, at most
// MaxNameAttributeLength characters (code points), no zero character, and
// well-formed UTF-16 (a lone surrogate would silently become U+FFFD).
bool validAttribute(const std::u16string& value)
{
    if (value.empty())
        return false;
    size_t characters = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const char16_t c = value[i];
        if (c == 0)
            return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= value.size() || value[i + 1] < 0xDC00 || value[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        ++characters;
    }
    return characters <= MaxNameAttributeLength;
}

bool isPrintableStringChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '\''
        || c == '(' || c == ')' || c == '+' || c == ',' || c == '-' || c == '.' || c == '/' || c == ':' || c == '='
        || c == '?';
}

// Adds one attribute from its value directly (nothing is parsed from a
// string, so commas, quotes and plus signs are ordinary characters). A value
// of PrintableString characters only is encoded as PrintableString, any other
// as UTF8String.
bool addAttribute(X509_NAME* name, int nid, const std::u16string& value)
{
    const std::string utf8 = toUtf8(value);
    bool printable = true;
    for (const char c : utf8)
        printable = printable && isPrintableStringChar(static_cast<unsigned char>(c));
    const int type = printable ? V_ASN1_PRINTABLESTRING : V_ASN1_UTF8STRING;
    return X509_NAME_add_entry_by_NID(name, nid, type, reinterpret_cast<const unsigned char*>(utf8.data()),
               static_cast<int>(utf8.size()), -1, 0)
        == 1;
}

// A random positive serial number of exactly 16 bytes: the top bit is clear
// (positive) and the next one set (no leading zero byte to drop).
Ossl::Asn1IntegerPtr randomSerial()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return nullptr;
    bytes[0] = static_cast<unsigned char>((bytes[0] & 0x7F) | 0x40);
    Ossl::BignumPtr number(BN_bin2bn(bytes, sizeof bytes, nullptr));
    if (!number)
        return nullptr;
    return Ossl::Asn1IntegerPtr(BN_to_ASN1_INTEGER(number.get(), nullptr));
}

} // namespace

int64_t fiveYearsLater(int64_t time)
{
    const time_t moment = static_cast<time_t>(time);
    struct tm parts {};
    if (!gmtime_r(&moment, &parts))
        return time;
    parts.tm_year += 5;
    const int year = parts.tm_year + 1900;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (parts.tm_mon == 1 && parts.tm_mday == 29 && !leap)
        parts.tm_mday = 28;
    return static_cast<int64_t>(timegm(&parts));
}

bool isValidIdentityName(const std::u16string& name)
{
    return validAttribute(name);
}

Result<CertRef> createIdentityCertificateAt(const std::u16string& name, const std::u16string& title,
    const std::u16string& description, const std::u16string& friendlyName, int64_t creationTime)
{
    if (!validAttribute(name) || !validAttribute(title))
        return ErrorInfo::system(ErrorCode::InvalidName);
    if (description.empty() || friendlyName.empty())
        return ErrorInfo::system(ErrorCode::InvalidParameter);
    const Result<PrivateKey> key = KeyContainer::loadOrCreateKey(name);
    if (!key)
        return key.error();
    return createIdentityCertificateWithKey(name, title, description, friendlyName, key.value().get(), creationTime);
}

Result<CertRef> createIdentityCertificateWithKey(const std::u16string& name, const std::u16string& title,
    const std::u16string& description, const std::u16string& friendlyName, EVP_PKEY* key, int64_t creationTime)
{
    if (!validAttribute(name) || !validAttribute(title))
        return ErrorInfo::system(ErrorCode::InvalidName);
    if (description.empty() || friendlyName.empty() || !key)
        return ErrorInfo::system(ErrorCode::InvalidParameter);
    Ossl::X509NamePtr subject(X509_NAME_new());
    if (!subject || !addAttribute(subject.get(), NID_commonName, name)
        || !addAttribute(subject.get(), NID_title, title)) {
        ERR_clear_error();
        return ErrorInfo::system(ErrorCode::InvalidName);
    }

    // The certificate keeps its public key as an OpenSSL key of its own: a
    // copy of the public half only, so that it never holds on to the private
    // key (nor to a token's session through it).
    unsigned char* publicDer = nullptr;
    const int publicLength = i2d_PUBKEY(key, &publicDer);
    const unsigned char* p = publicDer;
    const Ossl::PkeyPtr publicKey(publicLength > 0 ? d2i_PUBKEY(nullptr, &p, publicLength) : nullptr);
    OPENSSL_free(publicDer);

    Ossl::X509Ptr cert(X509_new());
    Ossl::Asn1IntegerPtr serial = randomSerial();
    Ossl::Asn1TimePtr notBefore(ASN1_TIME_set(nullptr, static_cast<time_t>(creationTime)));
    Ossl::Asn1TimePtr notAfter(ASN1_TIME_set(nullptr, static_cast<time_t>(fiveYearsLater(creationTime))));
    const bool built = cert && serial && notBefore && notAfter && publicKey
        && X509_set_version(cert.get(), X509_VERSION_3) == 1
        && X509_set_serialNumber(cert.get(), serial.get()) == 1
        && X509_set_subject_name(cert.get(), subject.get()) == 1
        && X509_set_issuer_name(cert.get(), subject.get()) == 1
        && X509_set1_notBefore(cert.get(), notBefore.get()) == 1
        && X509_set1_notAfter(cert.get(), notAfter.get()) == 1
        && X509_set_pubkey(cert.get(), publicKey.get()) == 1
        // The certificate format this program's peers expect: SHA-1 with RSA.
        && X509_sign(cert.get(), key, EVP_sha1()) > 0;
    if (!built) {
        ERR_clear_error();
        return ErrorInfo::system(ErrorCode::CannotMake);
    }

    CertRef result = CertRef::adopt(cert.release());
    result.setProperties({description, friendlyName, name});
    return result;
}

Result<CertRef> createIdentityCertificate(const std::u16string& name, const std::u16string& title,
    const std::u16string& description, const std::u16string& friendlyName)
{
    return createIdentityCertificateAt(name, title, description, friendlyName, static_cast<int64_t>(std::time(nullptr)));
}

Result<CertItem> createIdentity(const std::u16string& ownerName)
{
    Result<CertRef> cert = createIdentityCertificate(ownerName, IdentityTitle, IdentityDescription, IdentityFriendlyName);
    if (!cert)
        return cert.error();
    return CertItem(cert.take(), ownerName);
}

} // namespace PxaUtils::CertStore
