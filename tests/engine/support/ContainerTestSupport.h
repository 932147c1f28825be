#pragma once

// Helpers shared by the container tests: files as byte strings, a recorder of
// progress reports, and building a container from (name, bytes) pairs.

#include "core/FileHandle.h"
#include "core/Progress.h"
#include "core/Utf.h"
#include "package/PackageContainer.h"
#include "support/ContainerWriter.h"

#include <openssl/evp.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace ContainerTestSupport {

using Bytes = std::vector<uint8_t>;

inline Bytes readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes patternBytes(size_t size, uint8_t seed = 1)
{
    Bytes bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

inline std::u16string u16(const std::filesystem::path& path)
{
    return PxaUtils::fromUtf8(path.string());
}

inline PxaUtils::NativeHandle openFd(const std::filesystem::path& path, uint32_t disposition)
{
    PxaUtils::FileHandle file;
    if (!file.open(u16(path), disposition, PxaUtils::FileAccess::ReadWrite, PxaUtils::FileShare::ReadWrite))
        return PxaUtils::InvalidHandle;
    return file.release();
}

struct Report {
    uint32_t operation;
    uint64_t total;
    uint64_t done;
    std::u16string name;
    bool operator==(const Report&) const = default;
};

// Records every report; answers false at the report numbered stopAt (1-based).
// The user parameter's thread field points at the recorder.
struct Recorder {
    std::vector<Report> reports;
    size_t stopAt = 0;
    PxaUtils::UserParameter parameter;
    Recorder() { parameter.thread = this; }

    static bool callback(uint32_t operation, uint64_t total, uint64_t done, PxaUtils::UserParameter* up)
    {
        auto* self = static_cast<Recorder*>(up->thread);
        self->reports.push_back({operation, total, done, up->currentName ? *up->currentName : u""});
        return self->stopAt == 0 || self->reports.size() != self->stopAt;
    }
    std::vector<uint64_t> doneOf(uint32_t operation) const
    {
        std::vector<uint64_t> out;
        for (const auto& r : reports)
            if (r.operation == operation)
                out.push_back(r.done);
        return out;
    }
};

inline PxaUtils::Md5Digest md5(const uint8_t* data, size_t size)
{
    PxaUtils::Md5Digest digest {};
    unsigned int length = 0;
    EVP_Digest(data, size, digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

// Recomputes the digest of a container image after the test has edited it.
inline void fixDigest(Bytes& image)
{
    const auto digest = md5(image.data() + 20, image.size() - 20);
    std::copy(digest.begin(), digest.end(), image.begin() + 4);
}

struct Source {
    std::u16string name;
    Bytes data;
    uint32_t flags = PxaUtils::DataEntry;
};

// Writes a container of the given entries at `path` through the writer.
inline PxaUtils::ErrorInfo writeContainer(const std::filesystem::path& folder, const std::filesystem::path& path,
                                          const std::vector<Source>& sources,
                                          uint32_t contentType = PxaUtils::PlainContainer)
{
    PxaTest::ContainerWriter container;
    PxaUtils::ErrorInfo result = container.attach(openFd(path, PxaUtils::FileDisposition::CreateAlways), contentType);
    for (size_t i = 0; result.ok() && i < sources.size(); ++i) {
        const auto sourcePath = folder / ("source" + std::to_string(i));
        writeBytes(sourcePath, sources[i].data);
        PxaUtils::FileHandle source;
        source.open(u16(sourcePath), PxaUtils::FileDisposition::OpenExisting, PxaUtils::FileAccess::Read,
                    PxaUtils::FileShare::ReadWrite);
        result = container.addEntry(PxaTest::SourceEntry(sources[i].name, source.handle(), sources[i].flags));
    }
    const PxaUtils::ErrorInfo closed = container.close();
    return result.ok() ? closed : result;
}

} // namespace ContainerTestSupport
