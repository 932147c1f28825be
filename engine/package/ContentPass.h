#pragma once

#include "core/FileHandle.h"
#include "crypto/EnvelopeOwnRecipient.h"
#include "crypto/SessionKey.h"
#include "package/PackageEngine.h"

#include <memory>
#include <string>
#include <vector>

namespace PxaUtils {

// The state PackageEngine::writeContent carries through its two runs of the
// opening: the first verifies the package while it copies the package's
// bytes, the second decrypts that copy again and hands the chosen files'
// bytes to the writer.
struct ContentPass {
    enum class Stage { Verify, Write };
    Stage stage = Stage::Verify;
    // Verify: where the package's bytes are copied (InvalidHandle: no copy).
    // Write: what is read (InvalidHandle: the package path again).
    NativeHandle copy = InvalidHandle;
    PackageEngine::ContentWriter writer;
    // Backslash-separated stored names; empty: every file.
    std::vector<std::u16string> names;
    // Verify: which of `names` matched a file.
    std::vector<bool> found;
    // The session key the first run recovered and the own certificate that
    // opened the envelope, for the second.
    std::unique_ptr<SessionKey> key;
    OwnRecipientMatch match;
    // The writer refused bytes.
    bool writeFailed = false;

    // Whether the file of this stored name is written; marks its name found.
    bool selects(const std::u16string& storedName);
};

} // namespace PxaUtils
