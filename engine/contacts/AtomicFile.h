#pragma once

#include "core/ErrorInfo.h"

#include <string>
#include <string_view>

namespace PxaUtils {

// Replaces the file at `path` with `bytes` so that a reader, or the next start
// after a crash, finds either the old file or the complete new one, never a
// mixture: the bytes go to a new temporary file in the same folder, which is
// flushed to disk and then renamed over the path. The temporary file is removed
// on every failure. An existing file's permission bits are kept; a new file is
// made readable by its owner only. Failures give the system error (category 2).
[[nodiscard]] ErrorInfo writeFileAtomically(const std::u16string& path, std::string_view bytes);

} // namespace PxaUtils
