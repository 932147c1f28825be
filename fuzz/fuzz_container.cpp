// Feeds arbitrary bytes to the container reader: open (validate), list, and
// copy every entry out. The digest field is recomputed first, so that inputs
// reach the entry table instead of stopping at the digest check.
#include "package/PackageContainer.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace PxaUtils;

namespace {

int memoryFile(const char* name)
{
    return ::memfd_create(name, MFD_CLOEXEC);
}

bool stopAfterFew(uint32_t, uint64_t, uint64_t done, UserParameter*)
{
    // Stop very long copies: inputs are small, announced sizes are not.
    return done < (64u << 20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image(data, data + size);
    if (image.size() >= 20) {
        unsigned int length = 0;
        EVP_Digest(image.data() + 20, image.size() - 20, image.data() + 4, &length, EVP_md5(), nullptr);
    }
    const int fd = memoryFile("container");
    if (fd < 0)
        return 0;
    if (!image.empty() && ::write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size())) {
        ::close(fd);
        return 0;
    }

    UserParameter parameter;
    PackageContainer container;
    container.setCallback(&stopAfterFew, &parameter);
    if (!container.openForReading(fd).ok())
        return 0; // the container closed the descriptor

    ContainerEntries entries;
    if (container.listEntries(entries).ok()) {
        setEntriesCallback(entries, &stopAfterFew, &parameter);
        const int target = memoryFile("target");
        if (target >= 0) {
            for (const ContainerEntry& entry : entries) {
                (void)entry.copyDataTo(target);
                if (::ftruncate(target, 0) != 0)
                    break;
                (void)::lseek(target, 0, SEEK_SET);
            }
            ::close(target);
        }
    }
    (void)container.close();
    return 0;
}
