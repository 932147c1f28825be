#pragma once

#include "core/FileHandle.h"
#include "core/Progress.h"

#include <array>
#include <cstdint>
#include <optional>

namespace PxaUtils {

// The container digest: MD5 over the container from offset 20 on.
using Md5Digest = std::array<uint8_t, 16>;

// MD5 of the bytes of `handle` from its current position to the end of the
// file; the position is left at the end. After every 1024-byte block hashed,
// and once more after a final short (possibly empty) block, `callback` (if
// any) gets Hashing with total = the size of the whole file and done = the
// bytes hashed so far. No digest results when the callback answers false or a
// read or hash step fails.
[[nodiscard]] std::optional<Md5Digest> containerDigest(NativeHandle handle, ProgressCallback callback,
                                                       UserParameter* userParameter);

} // namespace PxaUtils
