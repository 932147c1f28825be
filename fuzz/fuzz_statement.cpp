// Feeds arbitrary bytes to the signature statement's decoder. A statement has
// exactly one encoding, so whatever decodes must encode to the same bytes,
// with one fingerprint per recipient in version 2 and none in version 1.
#include "package/SignatureEntry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace PxaUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SignatureStatement statement;
    if (!SignatureStatement::decode(data, size, statement))
        return 0;
    const size_t fingerprints = statement.version >= 2 ? statement.recipients.size() : 0;
    if (statement.fingerprints.size() != fingerprints)
        std::abort();
    const std::vector<uint8_t> encoded = statement.encode();
    if (encoded.size() != size || std::memcmp(encoded.data(), data, size) != 0)
        std::abort();
    return 0;
}
