#include "certstore/CertificateEmail.h"

#include "core/Utf.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace PxaUtils {

namespace {

// The string as UTF-8, or empty when it cannot be converted or holds a
// character that has no place in an address (controls, white space).
std::string addressText(const ASN1_STRING* value)
{
    if (!value)
        return {};
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length <= 0) {
        ERR_clear_error();
        return {};
    }
    std::string text(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
    size_t at = 0;
    while (at < text.size()) {
        char32_t cp = 0;
        const size_t used = decodeUtf8(std::string_view(text).substr(at), cp);
        if (used == 0 || cp <= 0x20 || (cp >= 0x7F && cp <= 0x9F))
            return {};
        at += used;
    }
    return text;
}

std::string subjectEmail(X509* cert)
{
    const X509_NAME* subject = X509_get_subject_name(cert);
    const int index = X509_NAME_get_index_by_NID(subject, NID_pkcs9_emailAddress, -1);
    if (index < 0)
        return {};
    return addressText(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
}

std::string alternativeNameEmail(X509* cert)
{
    const auto freeNames = [](GENERAL_NAMES* names) { GENERAL_NAMES_free(names); };
    std::unique_ptr<GENERAL_NAMES, decltype(freeNames)> names(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)), freeNames);
    ERR_clear_error();
    if (!names)
        return {};
    for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type == GEN_EMAIL)
            return addressText(name->d.rfc822Name);
    }
    return {};
}

} // namespace

std::u16string certificateEmail(const CertRef& cert)
{
    if (!cert)
        return {};
    std::string email = subjectEmail(cert.x509());
    if (email.empty())
        email = alternativeNameEmail(cert.x509());
    return fromUtf8(email);
}

} // namespace PxaUtils
