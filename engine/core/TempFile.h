#pragma once

#include "core/ErrorInfo.h"
#include "core/FileHandle.h"

#include <string>

namespace PxaUtils {

// The temporary folder: $TMPDIR when set and non-empty, else /tmp, without a
// trailing slash.
[[nodiscard]] std::u16string tempFolderPath();

// Creates a new empty file "PXA<random>.tmp" (mode 0600) in the temporary
// folder, opens it for reading and writing in `file` and stores its path in
// `path`. The file exists before its name is returned. ErrorCode::InvalidData when the
// temporary folder path is unusable.
ErrorInfo createTempFile(std::u16string& path, FileHandle& file);

} // namespace PxaUtils
