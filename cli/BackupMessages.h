#pragma once

#include "core/ErrorInfo.h"

#include <string>

namespace PxaCli {

// Why reading a backup failed, for the user.
[[nodiscard]] std::string backupReadFailure(const PxaUtils::ErrorInfo& result);

// For the error of a protected key whose secret the keyring lost, the hint
// that names the command putting the key back; empty for any other error.
[[nodiscard]] std::string keyRestoreHint(const PxaUtils::ErrorInfo& error);

// Why a backup could not be written: the keyring's or the key's own words,
// else the system's reason (no space, permission, a folder in the way).
[[nodiscard]] std::string backupWriteFailure(const PxaUtils::ErrorInfo& result);

} // namespace PxaCli
