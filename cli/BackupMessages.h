#pragma once

#include "core/ErrorInfo.h"

#include <string>

namespace PxaCli {

// Why reading a backup failed, for the user.
[[nodiscard]] std::string backupReadFailure(const PxaUtils::ErrorInfo& result);

} // namespace PxaCli
