#include "package/EntryHeader.h"

#include <algorithm>
#include <climits>

namespace PxaUtils {

EntryHeader::Bytes EntryHeader::encode() const
{
    Bytes out {};
    storeLe32(out.data(), magic);
    storeLe32(out.data() + 4, flags);
    storeLe32(out.data() + 8, nameLength);
    storeLe64(out.data() + 12, dataSize);
    return out;
}

EntryHeader EntryHeader::decode(const uint8_t* bytes)
{
    EntryHeader header;
    header.magic = loadLe32(bytes);
    header.flags = loadLe32(bytes + 4);
    header.nameLength = loadLe32(bytes + 8);
    header.dataSize = loadLe64(bytes + 12);
    return header;
}

std::u16string decodeEntryName(const uint8_t* field, size_t size)
{
    std::u16string name;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<char16_t>(field[i] | (field[i + 1] << 8));
        if (unit == 0)
            break;
        name.push_back(unit);
    }
    return name;
}

std::vector<uint8_t> entryHeaderBytes(uint32_t flags, const std::u16string& name, uint64_t dataSize)
{
    if (name.size() > (UINT32_MAX - 2) / 2)
        return {};
    EntryHeader header;
    header.flags = flags;
    header.nameLength = name.empty() ? 0 : static_cast<uint32_t>(name.size() * 2 + 2);
    header.dataSize = dataSize;
    std::vector<uint8_t> bytes(EntryHeaderSize + header.nameLength, 0);
    const EntryHeader::Bytes encoded = header.encode();
    std::copy(encoded.begin(), encoded.end(), bytes.begin());
    for (size_t i = 0; i < name.size(); ++i) {
        bytes[EntryHeaderSize + 2 * i] = static_cast<uint8_t>(name[i]);
        bytes[EntryHeaderSize + 2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
    }
    return bytes;
}

} // namespace PxaUtils
