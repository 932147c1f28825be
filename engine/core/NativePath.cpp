#include "core/NativePath.h"

#include "core/Utf.h"

#include <cstdint>

namespace PxaUtils {

namespace {

constexpr char16_t EscapeBase = 0xDC00; // + the byte, for bytes 0x80..0xFF

// The characters Windows forbids in a name are stored as U+F000 + their
// code, as Cygwin and WSL store them.
constexpr char32_t StandInBase = 0xF000;
constexpr std::string_view ForbiddenOnWindows = "\\:*?\"<>|";

bool isForbiddenOnWindows(char32_t cp)
{
    return cp < 0x80 && ForbiddenOnWindows.find(static_cast<char>(cp)) != std::string_view::npos;
}

bool isStandIn(char32_t cp)
{
    return cp >= StandInBase && cp < StandInBase + 0x80 && isForbiddenOnWindows(cp - StandInBase);
}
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
        if (len == 0 || isStandIn(cp)) {
            // The bytes of an invalid sequence are escaped one by one: a
            // continuation byte never starts a valid sequence, so this is the
            // same as escaping the whole invalid run.
            const size_t escaped = len == 0 ? 1 : len;
            for (size_t k = 0; k < escaped; ++k)
                out.push_back(static_cast<char16_t>(EscapeBase + static_cast<uint8_t>(native[i + k])));
            i += escaped;
            continue;
        }
        appendUtf16(out, isForbiddenOnWindows(cp) ? StandInBase + cp : cp);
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
        } else if (isStandIn(c)) {
            out.push_back(static_cast<char>(c - StandInBase));
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

} // namespace PxaUtils
