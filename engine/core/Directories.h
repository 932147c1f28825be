#pragma once

#include "core/ErrorInfo.h"

#include <string>

namespace PxaUtils {

// Creates every directory of `relative` ('/'-separated) under `base`, one
// component at a time; existing directories count as success.
// (87, 2) when either is empty, (267, 2) when a directory cannot be made.
ErrorInfo createDirectories(std::u16string base, std::u16string relative);

} // namespace PxaUtils
