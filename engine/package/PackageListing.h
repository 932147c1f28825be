#pragma once

#include "core/ErrorInfo.h"
#include "core/Progress.h"

#include <cstdint>
#include <string>
#include <vector>

namespace PxaUtils {

// One file a package holds, as stored.
struct ListedEntry {
    std::u16string name; // backslash-separated stored name
    uint64_t size = 0;
};

// The files a package holds, read without writing anything anywhere: the
// package is validated (header and digest, Hashing reports), the session key
// is recovered from its key envelope with the user's own key, and the inner
// container is decrypted in memory as it streams past (Decrypting reports,
// total = ciphertext size, done = plaintext bytes) while its entry table is
// parsed and its digest computed. Only a complete, undamaged inner container
// with valid padding gives a list. A plain (unencrypted) container is listed
// directly and `encrypted` is false.
// Results as when the package is opened: (1006, 2) when it cannot be opened;
// (11, 2) or (0x80090002, 2) for a damaged package, reported as EngineError
// through the callback; (82, 2) when the key cannot be recovered (a package
// not meant for the user reports (0x8009100B, 2) first); category 3 when the
// callback answers false.
[[nodiscard]] ErrorInfo listPackage(const std::u16string& path, ProgressCallback callback, UserParameter* userParameter,
    std::vector<ListedEntry>& entries, bool& encrypted);

} // namespace PxaUtils
