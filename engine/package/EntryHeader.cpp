#include "package/EntryHeader.h"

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

} // namespace PxaUtils
