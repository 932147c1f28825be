#include "certstore/CertificateFile.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "core/OpenSslUtil.h"
#include "certstore/StoreFiles.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <string_view>
#include <vector>

namespace PxaUtils::CertStore {

namespace {

bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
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
        const int value = Ossl::hexDigit(c);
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
        if (value < 0 || padding > 0)
            return false;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            out.push_back(static_cast<uint8_t>(bits >> 16));
            out.push_back(static_cast<uint8_t>(bits >> 8));
            out.push_back(static_cast<uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    if (count == 1 || padding > 2)
        return false;
    if (count == 2) {
        out.push_back(static_cast<uint8_t>(bits >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<uint8_t>(bits >> 10));
        out.push_back(static_cast<uint8_t>(bits >> 2));
    }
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
    const size_t start = text.find(begin);
    if (start == std::string_view::npos)
        return false;
    const size_t labelStart = start + begin.size();
    const size_t labelEnd = text.find(dashes, labelStart);
    if (labelEnd == std::string_view::npos)
        return false;
    const std::string_view label = text.substr(labelStart, labelEnd - labelStart);
    if (label.empty() || label.find('\n') != std::string_view::npos)
        return false;
    const std::string endLine = "-----END " + std::string(label) + "-----";
    const size_t bodyStart = labelEnd + dashes.size();
    const size_t end = text.find(endLine, bodyStart);
    if (end == std::string_view::npos)
        return false;
    body = text.substr(bodyStart, end - bodyStart);
    return true;
}

// A UTF-16 text file (with its byte-order mark) of ASCII characters as the
// equivalent 8-bit text; false for anything else.
bool narrowUtf16(const uint8_t* data, size_t size, std::string& text)
{
    if (size < 2 || size % 2 != 0)
        return false;
    const bool little = data[0] == 0xFF && data[1] == 0xFE;
    const bool big = data[0] == 0xFE && data[1] == 0xFF;
    if (!little && !big)
        return false;
    text.clear();
    for (size_t i = 2; i < size; i += 2) {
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
    if (armouredBody(text, body))
        return decodeBase64(body, der) ? CertRef::fromDer(der) : CertRef();
    // Hex digits are Base64 characters too, so hex is tried first; a result
    // counts only when it is exactly one certificate.
    if (decodeHex(text, der))
        if (CertRef cert = CertRef::fromDer(der))
            return cert;
    if (decodeBase64(text, der))
        return CertRef::fromDer(der);
    return {};
}


// Reads a key file named by the user. O_NOFOLLOW refuses a symbolic link and
// O_NONBLOCK keeps the open of a FIFO or a device from waiting; fstat then
// refuses everything that is not a regular file before a byte is read.
ErrorInfo readKeyFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // ELOOP is the symbolic link O_NOFOLLOW refused: not a key file.
        const uint32_t code = errno == ENOENT ? ErrorCode::FileNotFound
            : errno == ENOTDIR                ? ErrorCode::PathNotFound
                                              : ErrorCode::InvalidData;
        return ErrorInfo(code, CategorySystem);
    }
    struct stat st {};
    ErrorInfo result;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > MaxCertificateFileSize) {
        result = ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    } else {
        // One byte more than the bound, so a file that grew meanwhile is
        // refused rather than cut.
        bytes.resize(MaxCertificateFileSize + 1);
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n < 0)
                    result = ErrorInfo(ErrorCode::InvalidData, CategorySystem);
                break;
            }
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        if (got > MaxCertificateFileSize)
            result = ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    }
    ::close(fd);
    if (!result.ok())
        bytes.clear();
    return result;
}

// Decodes UTF-8, refusing overlong forms, surrogates, code points above
// U+10FFFF and cut sequences.
bool decodeUtf8Strictly(std::string_view text, std::u32string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, c = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, c = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, c = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= text.size() && extra > 0)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        out.push_back(c);
        i += extra + 1;
    }
    return true;
}

// White space and invisible characters that make no name on their own.
bool isBlank(char32_t c)
{
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200D) || c == 0x2028 || c == 0x2029
        || c == 0x202F || c == 0x205F || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

} // namespace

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
    ERR_clear_error();
    return cert;
}

Result<CertRef> readCertificateFile(const std::u16string& path)
{
    if (path.empty())
        return ErrorInfo::system(ErrorCode::InvalidParameter);
    std::vector<uint8_t> bytes;
    const ErrorInfo read = readKeyFile(toUtf8(path), bytes);
    if (!read.ok())
        return ErrorInfo::system(read.code());
    CertRef cert = parseCertificateFile(bytes.data(), bytes.size());
    if (!cert)
        return ErrorInfo::system(ErrorCode::InvalidData);
    return cert;
}

bool isShowableName(std::string_view name)
{
    std::u32string text;
    if (!decodeUtf8Strictly(name, text))
        return false;
    for (const char32_t c : text)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return false;
    size_t first = 0;
    while (first < text.size() && isBlank(text[first]))
        ++first;
    return first < text.size();
}

KeyFileProblem checkKeyFileCertificate(const CertRef& cert)
{
    std::string name;
    if (!cert || !cert.displayNameUtf8(name) || !isShowableName(name))
        return KeyFileProblem::NameCannotBeShown;
    const EVP_PKEY* key = X509_get0_pubkey(cert.x509());
    ERR_clear_error();
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
        return KeyFileProblem::NotRsaKey;
    return KeyFileProblem::None;
}

const char* keyFileProblemText(KeyFileProblem problem)
{
    switch (problem) {
    case KeyFileProblem::None: return "";
    case KeyFileProblem::NameCannotBeShown: return "This key file's name contains characters that cannot be shown.";
    case KeyFileProblem::NotRsaKey: return "This key file does not hold an RSA key; Parcelix cannot encrypt for it.";
    }
    return "";
}

ErrorInfo writeCertificateFile(const CertRef& cert, const std::u16string& path)
{
    const std::vector<uint8_t> der = cert ? cert.der() : std::vector<uint8_t>();
    if (der.empty() || path.empty())
        return ErrorInfo::system(ErrorCode::InvalidParameter);
    return StoreFiles::writeUserFile(toUtf8(path), der.data(), der.size(), StoreFiles::defaultFileMode());
}

} // namespace PxaUtils::CertStore
