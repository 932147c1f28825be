#include "crypto/CertificateFile.h"

#include "core/Utf.h"
#include "crypto/StoreFiles.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <string>
#include <string_view>
#include <vector>

namespace PxaUtils::CertStore {

namespace {

// A fixed ASCII set, so the answer does not change with the locale as that of std::isspace can.
bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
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

// Hexadecimal text: pairs of hex digits, with any white space between the
// pairs (as written by hex dumps of ASN.1).
bool decodeHex(std::string_view text, std::vector<uint8_t>& out)
{
    out.clear();
    int high = -1;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isSpace(c)) {
            if (high >= 0)
                return false; // a digit pair was split
            continue;
        }
        const int value = hexDigit(c);
        if (value < 0)
            return false;
        if (high < 0) {
            high = value;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    return high < 0 && !out.empty();
}

// Returns -1 for '=' as well, so decodeBase64 has to take padding out before it asks for a value.
int base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Standard Base64 with white space anywhere and optional '=' padding at the
// very end; anything else fails.
bool decodeBase64(std::string_view text, std::vector<uint8_t>& out)
{
    out.clear();
    // Collects six bits per character; `count` is how many characters of the current group of four
    // have been read.
    uint32_t bits = 0;
    int count = 0;
    size_t padding = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isSpace(c))
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = base64Value(c);
        // Once a '=' was seen, any further digit fails. This is what confines padding to the end,
        // although white space may still stand between or after the signs.
        if (value < 0 || padding > 0)
            return false;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        // Four characters make 24 bits, or three bytes. "MIIC" has the values 12, 8, 8 and 2,
        // which join to 0x308202 and come out as 30 82 02.
        if (++count == 4) {
            out.push_back(static_cast<uint8_t>(bits >> 16));
            out.push_back(static_cast<uint8_t>(bits >> 8));
            out.push_back(static_cast<uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // One leftover character carries six bits, too few for a byte, so the text must have been cut.
    if (count == 1 || padding > 2)
        return false;
    // Two leftover characters hold 12 bits, of which the low 4 are filler; three hold 18, with 2
    // of filler. "MA" joins to 768, and 768 >> 4 gives the single byte 0x30.
    if (count == 2) {
        out.push_back(static_cast<uint8_t>(bits >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<uint8_t>(bits >> 10));
        out.push_back(static_cast<uint8_t>(bits >> 2));
    }
    // After a complete group there is nothing to pad, so "MIIC=" is refused.
    if (padding > 0 && count == 0)
        return false;
    return !out.empty();
}

// The Base64 body between "-----BEGIN <label>-----" and the matching
// "-----END <label>-----" line; false when there is no such block.
bool armouredBody(std::string_view text, std::string_view& body)
{
    static constexpr std::string_view begin = "-----BEGIN ";
    static constexpr std::string_view dashes = "-----";
    // Text before the block is skipped, and only the first block in the text is considered.
    const size_t start = text.find(begin);
    if (start == std::string_view::npos)
        return false;
    const size_t labelStart = start + begin.size();
    const size_t labelEnd = text.find(dashes, labelStart);
    if (labelEnd == std::string_view::npos)
        return false;
    const std::string_view label = text.substr(labelStart, labelEnd - labelStart);
    // A line break in the label means that the closing dashes were found on a later line, so this
    // is no proper BEGIN line.
    if (label.empty() || label.find('\n') != std::string_view::npos)
        return false;
    const std::string endLine = "-----END " + std::string(label) + "-----";
    const size_t bodyStart = labelEnd + dashes.size();
    const size_t end = text.find(endLine, bodyStart);
    if (end == std::string_view::npos)
        return false;
    // A view into `text`, not a copy: it is valid only as long as the caller's buffer.
    body = text.substr(bodyStart, end - bodyStart);
    return true;
}

// A UTF-16 text file (with its byte-order mark) of ASCII characters as the
// equivalent 8-bit text; false for anything else.
bool narrowUtf16(const uint8_t* data, size_t size, std::string& text)
{
    // The mark and every character take two bytes, so an odd size cannot be whole UTF-16.
    if (size < 2 || size % 2 != 0)
        return false;
    const bool little = data[0] == 0xFF && data[1] == 0xFE;
    const bool big = data[0] == 0xFE && data[1] == 0xFF;
    if (!little && !big)
        return false;
    text.clear();
    for (size_t i = 2; i < size; i += 2) {
        // The byte-order mark decides which byte is the high one: 4D 00 after FF FE and 00 4D
        // after FE FF both give 0x4D, 'M'.
        const unsigned unit = little ? data[i] | (data[i + 1] << 8) : (data[i] << 8) | data[i + 1];
        if (unit == 0 || unit > 0x7F)
            return false;
        text.push_back(static_cast<char>(unit));
    }
    return true;
}

CertRef parseText(std::string_view text)
{
    std::vector<uint8_t> der;
    std::string_view body;
    // A block with BEGIN and END lines settles the form: when its body does not decode to a
    // certificate the result is none, and the other forms are not tried on the surrounding text.
    if (armouredBody(text, body))
        return decodeBase64(body, der) ? CertRef::fromDer(der) : CertRef();
    // Hex digits are Base64 characters too, so hex is tried first; a result
    // counts only when it is exactly one certificate.
    if (decodeHex(text, der))
        if (CertRef cert = CertRef::fromDer(der))
            return cert;
    // Also reached by text that decoded as hex but held no certificate. decodeBase64 clears `der`
    // first, so nothing of the hex attempt remains.
    if (decodeBase64(text, der))
        return CertRef::fromDer(der);
    return {};
}

} // namespace

// Binary DER is tried on the raw bytes before any text form. Bytes without a UTF-16 mark, or with
// characters outside ASCII after it, are parsed as 8-bit text. None is returned for null, empty or
// oversized input.
CertRef parseCertificateFile(const uint8_t* data, size_t size)
{
    if (!data || size == 0 || size > MaxCertificateFileSize)
        return {};
    CertRef cert = CertRef::fromDer(data, size);
    if (!cert) {
        std::string text;
        if (narrowUtf16(data, size, text))
            cert = parseText(text);
        else
            cert = parseText(std::string_view(reinterpret_cast<const char*>(data), size));
    }
    // Failed attempts leave entries in OpenSSL's error queue for this thread even when a later
    // form succeeds. Clearing it keeps them from being taken for the error of some later call;
    // entries queued before this function go as well.
    ERR_clear_error();
    return cert;
}

CertRef readCertificateFile(const std::u16string& path)
{
    if (path.empty())
        return {};
    std::vector<uint8_t> bytes;
    if (!StoreFiles::readWholeFile(toUtf8(path), MaxCertificateFileSize, bytes).ok())
        return {};
    return parseCertificateFile(bytes.data(), bytes.size());
}

bool writeCertificateFile(const CertRef& cert, const std::u16string& path)
{
    if (!cert || path.empty())
        return false;
    const std::vector<uint8_t> der = cert.der();
    // Refused before the file is touched, so a certificate that gives no bytes cannot replace an
    // existing file with an empty one.
    if (der.empty())
        return false;
    return StoreFiles::writeFileAtomically(toUtf8(path), der.data(), der.size(), StoreFiles::defaultFileMode()).ok();
}

} // namespace PxaUtils::CertStore
