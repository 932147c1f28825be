#pragma once

#include "package/ContainerHeader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PxaUtils {

// Entry flags. Readers test the EnvelopeEntry bit first: an entry with it is
// the envelope; one without it but with the SignatureEntry bit is the
// sender's signature; any other is the ciphertext. A reader that knows no
// signature takes the signature entry as a ciphertext that the real one,
// written after it, replaces.
constexpr uint32_t DataEntry = 1;
constexpr uint32_t EnvelopeEntry = 2;
constexpr uint32_t SignatureEntry = 4;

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

// The bytes in front of an entry's data: its header, then its name in
// UTF-16LE with a NUL (nothing for an empty name). Empty when the name is too
// long for the name length field.
// The text of a name field up to its first NUL. An odd trailing byte cannot
// form a character and is ignored; a field without a NUL gives all of it.
[[nodiscard]] std::u16string decodeEntryName(const uint8_t* field, size_t size);

// Longest name field accepted from a container: 32767 UTF-16 characters and
// the NUL, the longest path any platform produces. Larger fields are damage.
constexpr uint32_t MaxNameField = 65536;

[[nodiscard]] std::vector<uint8_t> entryHeaderBytes(uint32_t flags, const std::u16string& name, uint64_t dataSize);

} // namespace PxaUtils
