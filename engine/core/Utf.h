#pragma once

#include <string>
#include <string_view>

namespace PxaUtils {

// Engine text is UTF-16; the operating system speaks UTF-8. Invalid sequences
// become U+FFFD in both directions.
[[nodiscard]] std::string toUtf8(std::u16string_view text);
[[nodiscard]] std::u16string fromUtf8(std::string_view text);

} // namespace PxaUtils
