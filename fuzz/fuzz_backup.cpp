// Fuzzes the key backup reader on backup file contents, with the passphrase
// "fuzz" that the seed backups were made with. Only the checks run: nothing is
// restored, so every input meets the same empty private data home.
#include "core/Utf.h"
#include "certstore/CertItem.h"
#include "identity/IdentityBackup.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace PxaUtils;

namespace {

std::string backupPath;
std::string homeFolder;

void removeHome()
{
    std::error_code ec;
    std::filesystem::remove_all(homeFolder, ec);
}

void setUpOnce()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/pxafuzz-backup-XXXXXX";
    if (!::mkdtemp(folder.data()))
        std::abort();
    homeFolder = folder;
    std::atexit(removeHome);
    ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    ::setenv("TMPDIR", folder.c_str(), 1);
    ::mkdir((folder + "/data").c_str(), 0700);
    backupPath = folder + "/backup.p12";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUpOnce(), true);
    (void)ready;
    const int fd = ::open(backupPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    const bool written = size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size);
    ::close(fd);
    if (!written)
        std::abort();

    CertItem identity;
    const ErrorInfo result = IdentityBackup::inspectBackup(fromUtf8(backupPath), "fuzz", identity);
    // An accepted backup always names its owner and carries the certificate.
    if (result.ok() && (!identity.certificate() || identity.name().empty()))
        std::abort();
    if (!result.ok() && identity.certificate())
        std::abort();
    return 0;
}
