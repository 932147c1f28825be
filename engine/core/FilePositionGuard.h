#pragma once

#include "core/FileHandle.h"

#include <cstdint>

namespace PxaUtils {

// Remembers a descriptor's file position and seeks back to it on destruction,
// so readers and writers leave their caller's position unchanged.
class FilePositionGuard {
public:
    explicit FilePositionGuard(NativeHandle handle);
    ~FilePositionGuard();
    FilePositionGuard(const FilePositionGuard&) = delete;
    FilePositionGuard& operator=(const FilePositionGuard&) = delete;

private:
    NativeHandle m_handle;
    uint64_t m_position = 0;
    bool m_valid = false;
};

} // namespace PxaUtils
