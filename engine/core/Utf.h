#pragma once

#include <string>
#include <string_view>

namespace PxaUtils {

// Engine text is UTF-16; the operating system speaks UTF-8. Invalid sequences
// become U+FFFD in both directions. File names use NativePath.h instead.
[[nodiscard]] std::string toUtf8(std::u16string_view text);
[[nodiscard]] std::u16string fromUtf8(std::string_view text);

// Length of the valid UTF-8 sequence at the start of a non-empty `text`, with
// its code point in `cp`; 0 when the first byte starts no valid sequence
// (overlong forms, encoded surrogates and values above U+10FFFF are invalid).
[[nodiscard]] size_t decodeUtf8(std::string_view text, char32_t& cp);
void appendUtf8(std::string& out, char32_t cp);
void appendUtf16(std::u16string& out, char32_t cp);

} // namespace PxaUtils
