#include "stream/StreamFileWriter.h"

#include "core/ErrorInfo.h"
#include "core/SystemError.h"
#include "stream/ChunkRing.h"
#include "stream/StreamPipeline.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace PxaUtils {

namespace {

// How much written data makes one writeback request.
constexpr uint64_t WriteBackStep = 8 * 1024 * 1024;

} // namespace

bool writeAllAt(NativeHandle fd, const uint8_t* data, size_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool writeStream(ChunkRing& ring, size_t index, NativeHandle fd, uint64_t offset, StreamPipeline& pipeline,
                 bool writeBack)
{
    // Start of the bytes not yet handed to the kernel's writeback.
    uint64_t unflushed = offset;
    while (const Chunk* chunk = ring.next(index)) {
        const uint64_t at = offset + chunk->position;
        const bool written = writeAllAt(fd, chunk->data, chunk->size, at);
        const ErrorInfo error(written ? 0 : lastSystemError(), CategorySystem);
        ring.release(index);
        if (!written) {
            pipeline.fail(error);
            return false;
        }
        // Only a hint: a file system without it still gets the final sync.
        const uint64_t end = at + chunk->size;
        if (writeBack && end >= unflushed + WriteBackStep) {
            (void)::sync_file_range(fd, static_cast<off_t>(unflushed), static_cast<off_t>(end - unflushed),
                                    SYNC_FILE_RANGE_WRITE);
            unflushed = end;
        }
    }
    return true;
}

} // namespace PxaUtils
