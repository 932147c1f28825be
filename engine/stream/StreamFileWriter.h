#pragma once

// The file end of a stream: the consumer that puts a ring's chunks into a
// file at their stream positions, and the positional write it uses.

#include "core/FileHandle.h"

#include <cstddef>
#include <cstdint>

namespace PxaUtils {

class ChunkRing;
class StreamPipeline;

// Consumer `index` of `ring`: writes every chunk to `fd` at its stream
// position plus `offset`. A failed write fails the pipeline with the
// system's reason. With `writeBack` (for a file that is synced once
// complete) the kernel is asked to start writing each few MiB to the disk as
// soon as they are written, so that the disk works while the pipeline does
// and the final sync finds little left to do. False when a write failed.
bool writeStream(ChunkRing& ring, size_t index, NativeHandle fd, uint64_t offset, StreamPipeline& pipeline,
                 bool writeBack = false);

// Writes all bytes at an absolute offset; false with errno set (ENOSPC when
// the kernel gave no reason for a short write).
[[nodiscard]] bool writeAllAt(NativeHandle fd, const uint8_t* data, size_t size, uint64_t offset);

} // namespace PxaUtils
