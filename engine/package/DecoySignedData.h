#pragma once

// A fixed, well-formed CMS SignedData with one signer whose signature
// verifies. When a package's signature entry does not decrypt to a SignedData
// of that shape, this one is parsed and verified in its place, so that the
// check does the same work (a parse, an RSA verification, a statement decode)
// whatever made the entry fail; the decoy's result is never used.

#include <cstddef>
#include <cstdint>

namespace PxaUtils {

// The decoy's DER and its size.
[[nodiscard]] const uint8_t* decoySignedData(size_t& size);

} // namespace PxaUtils
