#pragma once

// Helpers shared by fuzz targets that hand their input to a file-based reader.

#include <cstdint>
#include <cstdio>
#include <string>

namespace FuzzInput {

// Writes the fuzzer's input as the whole content of `path`.
inline bool writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

} // namespace FuzzInput
