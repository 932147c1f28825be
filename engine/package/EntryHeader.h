#pragma once

#include "package/ContainerHeader.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace PxaUtils {

// Entry flags. Readers test the EnvelopeEntry bit only.
constexpr uint32_t DataEntry = 1;
constexpr uint32_t EnvelopeEntry = 2;

constexpr size_t EntryHeaderSize = 20;

// The 20 bytes in front of each entry's name: magic, flags, name length in
// bytes (UTF-16LE with its NUL, 0 for an empty name) and data size.
struct EntryHeader {
    uint32_t magic = ContainerMagic;
    uint32_t flags = 0;
    uint32_t nameLength = 0;
    uint64_t dataSize = 0;

    using Bytes = std::array<uint8_t, EntryHeaderSize>;
    [[nodiscard]] Bytes encode() const;
    [[nodiscard]] static EntryHeader decode(const uint8_t* bytes);
};

} // namespace PxaUtils
