#include "core/OpenSslUtil.h"

#include "core/Utf.h"

#include <openssl/crypto.h>

namespace PxaUtils::Ossl {

std::u16string asn1ToUtf16(const ASN1_STRING* value)
{
    if (!value)
        return {};
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0)
        return {};
    std::u16string result = fromUtf8(std::string_view(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length)));
    OPENSSL_free(utf8);
    return result;
}

std::string toHex(const unsigned char* data, size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        hex.push_back(digits[data[i] >> 4]);
        hex.push_back(digits[data[i] & 0x0F]);
    }
    return hex;
}

int hexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace PxaUtils::Ossl
