#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace PxaUtils {

// A piece of a chunk that belongs to one file (tag = the file's index);
// `last` marks the end of the file's bytes. The bytes between files (the
// container's own, tag -1) have no segment.
struct ChunkSegment {
    size_t offset = 0;
    size_t length = 0;
    int64_t tag = -1;
    bool last = false;
};

// One buffer of a stream: `size` bytes at stream position `position`.
struct Chunk {
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    uint64_t position = 0;
    std::vector<ChunkSegment> segments;
};

// A small ring of recycled buffers that carries one stream from one producer
// to several consumers, each on its own thread. Every consumer sees every
// chunk in order; a buffer is reused once every consumer has released it, so
// memory stays at slots x capacity whatever the length of the stream, and a
// slow consumer holds the producer back.
//
// abort() ends the stream for everybody at once (a failure or a stop): every
// waiting call returns at once with nothing. A consumer that no longer needs
// the stream leaves it with detach(), so that the others go on without it.
// Buffers are wiped when the ring goes away, since they carry plaintext.
class ChunkRing {
public:
    ChunkRing(size_t slots, size_t capacity, size_t consumers);
    ~ChunkRing();
    ChunkRing(const ChunkRing&) = delete;
    ChunkRing& operator=(const ChunkRing&) = delete;

    // Producer: the next empty chunk (size 0, no segments), waiting for one
    // to be free; null once aborted.
    [[nodiscard]] Chunk* acquire();
    // Producer: hands the chunk got from acquire() to every consumer.
    void publish();
    // Producer: the stream is complete.
    void finish();

    // Consumer `index`: the next chunk, waiting for it; null at the end of
    // the stream or once aborted.
    [[nodiscard]] const Chunk* next(size_t index);
    // Consumer `index`: done with the chunk got from next().
    void release(size_t index);
    // Consumer `index` takes no further part.
    void detach(size_t index);

    void abort();
    [[nodiscard]] bool aborted() const;
    // True once finish() was called and consumer `index` has seen every chunk.
    [[nodiscard]] bool drained(size_t index) const;

private:
    [[nodiscard]] uint64_t slowest() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_space;
    std::condition_variable m_data;
    std::vector<Chunk> m_chunks;
    std::unique_ptr<uint8_t[]> m_storage;
    size_t m_storageSize = 0;
    std::vector<uint64_t> m_consumed;
    std::vector<bool> m_detached;
    uint64_t m_published = 0;
    bool m_finished = false;
    bool m_aborted = false;
};

} // namespace PxaUtils
