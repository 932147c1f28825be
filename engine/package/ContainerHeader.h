#pragma once

#include "crypto/ContainerDigest.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace PxaUtils {

// The four bytes "pxa\0" that open a container and every entry, read as a
// little-endian u32.
constexpr uint32_t ContainerMagic = 0x00617870u;

// Content types of a container.
constexpr uint32_t PlainContainer = 1;   // entries are the user's files
constexpr uint32_t EncryptedPackage = 2; // key envelope plus encrypted inner container

constexpr uint32_t ContainerVersion = 1;

constexpr size_t ContainerHeaderSize = 32;
// The digest field sits at offset 4 and covers every byte from offset 20 on.
constexpr size_t ContainerDigestOffset = 4;
constexpr size_t ContainerDigestedOffset = 20;

// Little-endian field access for the container's headers.
inline void storeLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void storeLe64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
[[nodiscard]] inline uint32_t loadLe32(const uint8_t* p)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
[[nodiscard]] inline uint64_t loadLe64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The first 32 bytes of a container, fields in file order. The file form is
// little-endian without padding; encode/decode convert explicitly, so the
// layout does not depend on the host.
struct ContainerHeader {
    uint32_t magic = ContainerMagic;
    Md5Digest digest {};
    uint32_t contentType = 0;
    uint32_t version = ContainerVersion;
    uint32_t entryCount = 0;

    using Bytes = std::array<uint8_t, ContainerHeaderSize>;
    [[nodiscard]] Bytes encode() const;
    [[nodiscard]] static ContainerHeader decode(const uint8_t* bytes);
};

} // namespace PxaUtils
