#pragma once

#include "core/FileHandle.h"

#include <cstddef>
#include <cstdint>

namespace PxaUtils {

// Thin, EINTR-safe calls on a descriptor. Each returns false on failure with
// errno set; lastSystemError() then gives the program's code for it.

// Reads up to size bytes, stopping early only at the end of the file.
[[nodiscard]] bool readFile(NativeHandle fd, void* buffer, size_t size, size_t& got);
// Reads up to size bytes at an absolute offset without moving the file
// position, stopping early only at the end of the file.
[[nodiscard]] bool readFileAt(NativeHandle fd, void* buffer, size_t size, uint64_t offset, size_t& got);
// Writes all size bytes; a short write is a failure (ENOSPC when the kernel gave no reason).
[[nodiscard]] bool writeFile(NativeHandle fd, const void* buffer, size_t size);
// The same, telling in `written` how many bytes made it before a failure.
[[nodiscard]] bool writeFile(NativeHandle fd, const void* buffer, size_t size, size_t& written);
[[nodiscard]] bool seekTo(NativeHandle fd, uint64_t position);
[[nodiscard]] bool seekBy(NativeHandle fd, int64_t distance, uint64_t* newPosition = nullptr);
[[nodiscard]] bool currentPosition(NativeHandle fd, uint64_t& position);
[[nodiscard]] bool fileSize(NativeHandle fd, uint64_t& size);

} // namespace PxaUtils
