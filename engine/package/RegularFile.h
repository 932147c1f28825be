#pragma once

#include "core/ErrorInfo.h"
#include "core/FileHandle.h"

#include <string>

namespace PxaUtils {

// Opens an existing regular file for reading only. A folder, a pipe or a
// device is refused with ErrorCode::AccessDenied without waiting on it (opening a pipe would
// block until somebody writes to it). Other failures give the system error.
[[nodiscard]] ErrorInfo openRegularFile(const std::u16string& path, NativeHandle& handle);
// The same for a native (byte) path, such as nativeFromPath of a file set's
// element: those hold any Linux name, which UTF-8 text cannot.
[[nodiscard]] ErrorInfo openRegularFile(const std::string& native, NativeHandle& handle);

} // namespace PxaUtils
