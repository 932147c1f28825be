#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace PxaUtils {

class SessionKey;

// The record a key envelope carries: little-endian, no padding,
//   u32 K = 32, K key bytes, u32 V = 16, V IV bytes  (56 bytes in all).
// The bytes are wiped when the object goes away.
class KeyEnvelope {
public:
    static constexpr size_t Size = 4 + 32 + 4 + 16;

    explicit KeyEnvelope(const SessionKey& key);
    ~KeyEnvelope();
    KeyEnvelope(const KeyEnvelope&) = delete;
    KeyEnvelope& operator=(const KeyEnvelope&) = delete;

    [[nodiscard]] const uint8_t* data() const { return m_bytes.data(); }
    [[nodiscard]] static constexpr size_t size() { return Size; }

    // Reads a record of `size` bytes into `key`. K and V must each be greater
    // than 0 and less than the record, 8 + K + V must fit in it, K must be
    // the AES-256 key length and V at least the AES block (the first 16 bytes
    // are the IV). Bytes after the record are ignored. False leaves `key`
    // unchanged.
    [[nodiscard]] static bool unpack(const uint8_t* record, size_t size, SessionKey& key);

private:
    std::array<uint8_t, Size> m_bytes {};
};

} // namespace PxaUtils
