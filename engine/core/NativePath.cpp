#include "core/NativePath.h"

#include "core/Utf.h"

#include <cstdint>

namespace PxaUtils {

namespace {

constexpr char32_t BackslashStandIn = 0xF05C;
constexpr char16_t EscapeBase = 0xDC00; // + the byte, for bytes 0x80..0xFF
constexpr char32_t Replacement = 0xFFFD;

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

std::u16string pathFromNative(std::string_view native)
{
    std::u16string out;
    out.reserve(native.size());
    size_t i = 0;
    while (i < native.size()) {
        char32_t cp = 0;
        const size_t len = decodeUtf8(native.substr(i), cp);
        if (len == 0 || cp == BackslashStandIn) {
            // The bytes of an invalid sequence are escaped one by one: a
            // continuation byte never starts a valid sequence, so this is the
            // same as escaping the whole invalid run.
            const size_t escaped = len == 0 ? 1 : len;
            for (size_t k = 0; k < escaped; ++k)
                out.push_back(static_cast<char16_t>(EscapeBase + static_cast<uint8_t>(native[i + k])));
            i += escaped;
            continue;
        }
        appendUtf16(out, cp == u'\\' ? BackslashStandIn : cp);
        i += len;
    }
    return out;
}

std::string nativeFromPath(std::u16string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        const char16_t c = path[i];
        if (isHighSurrogate(c) && i + 1 < path.size() && isLowSurrogate(path[i + 1])) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (path[i + 1] - 0xDC00));
            ++i;
        } else if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF) {
            out.push_back(static_cast<char>(c - EscapeBase));
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            appendUtf8(out, Replacement);
        } else if (c == BackslashStandIn) {
            out.push_back('\\');
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

} // namespace PxaUtils
