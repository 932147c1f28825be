#pragma once

#include <string>

namespace PxaUtils {

// A random name of the form "PXA<10 letters or digits>.tmp" for a temporary file.
[[nodiscard]] std::string randomTempName();

} // namespace PxaUtils
