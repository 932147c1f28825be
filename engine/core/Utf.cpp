/*
 * Converts between UTF-8 and UTF-16 one code point at a time. toUtf8() joins surrogate pairs and
 * hands the result to appendUtf8(); fromUtf8() takes code points from decodeUtf8() and hands them
 * to appendUtf16(). Malformed input does not stop a conversion but turns into U+FFFD, so a text
 * that held any cannot be converted back to its original form.
 */
#include "core/Utf.h"

#include <cstdint>

namespace PxaUtils {

namespace {

constexpr char32_t Replacement = 0xFFFD;

} // namespace

// Does not check cp: a surrogate would be written as three bytes that decodeUtf8() rejects, so
// callers replace it first. U+00E9 takes the two-byte branch and gives C3 A9.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void appendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give
        // DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Returns the length of the first sequence, or 0 if it is invalid, in which case cp is
// meaningless. The text must not be empty, as its first byte is read unchecked.
size_t decodeUtf8(std::string_view text, char32_t& cp)
{
    const auto b = static_cast<uint8_t>(text[0]);
    size_t len;
    char32_t min;
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        len = 2; cp = b & 0x1F; min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3; cp = b & 0x0F; min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4; cp = b & 0x07; min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < len)
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto c = static_cast<uint8_t>(text[k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses forms longer than needed: C0 AF would decode to 0x2F, a '/', but lies below the
    // two-byte minimum of 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                c = Replacement;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = Replacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string fromUtf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const size_t len = decodeUtf8(text.substr(i), cp);
        // A bad sequence advances by one byte only, so that valid text after it is kept: E2 82 41
        // gives two U+FFFD and then 'A'.
        appendUtf16(out, len == 0 ? Replacement : cp);
        i += len == 0 ? 1 : len;
    }
    return out;
}

} // namespace PxaUtils
