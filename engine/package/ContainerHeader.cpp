#include "package/ContainerHeader.h"

#include <algorithm>

namespace PxaUtils {

ContainerHeader::Bytes ContainerHeader::encode() const
{
    Bytes out {};
    storeLe32(out.data(), magic);
    std::copy(digest.begin(), digest.end(), out.begin() + ContainerDigestOffset);
    storeLe32(out.data() + 20, contentType);
    storeLe32(out.data() + 24, version);
    storeLe32(out.data() + 28, entryCount);
    return out;
}

ContainerHeader ContainerHeader::decode(const uint8_t* bytes)
{
    ContainerHeader header;
    header.magic = loadLe32(bytes);
    std::copy(bytes + ContainerDigestOffset, bytes + ContainerDigestOffset + header.digest.size(),
              header.digest.begin());
    header.contentType = loadLe32(bytes + 20);
    header.version = loadLe32(bytes + 24);
    header.entryCount = loadLe32(bytes + 28);
    return header;
}

} // namespace PxaUtils
