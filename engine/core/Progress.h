#pragma once

#include "core/ErrorInfo.h"

#include <cstdint>
#include <functional>
#include <string>

namespace PxaUtils {

// What a progress report is about.
enum Operation : uint32_t {
    Encrypting = 0,     // bulk encryption, after each 992-byte piece
    Decrypting = 1,     // bulk decryption, after each piece
    Hashing = 2,        // container digest, after each 1024-byte block
    WritingFile = 3,    // copying a file into a container, after each 4096-byte block
    ExtractingFile = 4, // copying an entry out of a container, after each block
    EngineError = 5,    // an error the user should see; total and done are 0
};

// The context record passed back with every report. The engine fills
// currentName and error right before the reports that use them; currentName
// points to a string that lives only while that report runs.
struct UserParameter {
    void* thread = nullptr; // the worker that relays reports; none drops them
    const std::u16string* currentName = nullptr;
    ErrorInfo error;
};

// Answers true to go on, false to stop. A std::function, as the overwrite
// handler is, so that a caller can hand in a lambda with its own state.
using ProgressCallback = std::function<bool(uint32_t operation, uint64_t total, uint64_t done, UserParameter* userParameter)>;

} // namespace PxaUtils
