#pragma once

#include "core/ErrorInfo.h"

#include <string>

namespace PxaCli {

// Why a system call failed, in plain lower-case words for a message such as
// "cannot write /media/usb/report.pxa: no space left on the device".
[[nodiscard]] std::string reasonFromErrno(int err);

// The same for an engine result carrying a (Windows-numbered) system code;
// the engine's own text for codes that are not about files.
[[nodiscard]] std::string reasonFromResult(const PxaUtils::ErrorInfo& result);

// The same for a result the engine gives with the path of the file it is
// about: its code is the system's own reason for that file.
[[nodiscard]] std::string reasonOfFile(const PxaUtils::ErrorInfo& result);

} // namespace PxaCli
