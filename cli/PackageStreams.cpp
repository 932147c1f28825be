#include "PackageStreams.h"

#include "PathRules.h"
#include "SignalStop.h"
#include "SystemReason.h"

#include "core/TemporaryFile.h"
#include "core/Utf.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace PxaCli {

namespace {

constexpr size_t CopyBlock = 256 * 1024;

// Repeats write until the whole block is out, since one call may take only part of it: if the
// first takes 100000 of 262144 bytes, the next starts at offset 100000 with 162144 left.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        // An interrupted write is tried again unless a stop was requested; then it counts as a
        // failure, and open reports the signal instead of errno.
        if (written < 0 && errno == EINTR && SignalStop::requested() == 0)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

int openUnnamedTemporary()
{
    const std::string folder = PxaUtils::toUtf8(PxaUtils::temporaryFolderPath());
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    const int fd = PxaUtils::TemporaryFile::openScratch(dir);
    const int err = errno;
    ::close(dir);
    errno = err;
    return fd;
}

PackageSource::~PackageSource()
{
    if (m_spool >= 0)
        ::close(m_spool);
}

bool PackageSource::open(const std::string& argument, Console& console)
{
    const bool standardInput = argument == "-";
    m_shown = standardInput ? std::string("the standard input") : printable(argument);
    struct stat st {};
    if (!standardInput) {
        if (::stat(argument.c_str(), &st) != 0) {
            const int err = errno;
            console.fail("cannot find the package '" + printable(argument) + "': " + reasonFromErrno(err));
            return false;
        }
        if (S_ISREG(st.st_mode)) {
            m_path = absolutePath(argument);
            return true;
        }
        if (S_ISDIR(st.st_mode)) {
            console.fail("'" + printable(argument) + "' is a folder, not a package");
            return false;
        }
    }

    int input = STDIN_FILENO;
    if (!standardInput) {
        input = ::open(argument.c_str(), O_RDONLY | O_CLOEXEC);
        if (input < 0) {
            const int err = errno;
            console.fail("cannot read the package '" + printable(argument) + "': " + reasonFromErrno(err));
            return false;
        }
    } else if (::isatty(STDIN_FILENO) == 1) {
        console.fail("the standard input is a terminal, not a package", "pipe a package in, as in '... | "
                + std::string(ProgramName) + " list -'");
        return false;
    }

    m_spool = openUnnamedTemporary();
    if (m_spool < 0) {
        const int err = errno;
        console.fail("cannot make a temporary file in '" + printable(PxaUtils::temporaryFolderPath()) + "': "
            + reasonFromErrno(err));
    } else {
        std::vector<char> buffer(CopyBlock);
        for (;;) {
            const ssize_t got = ::read(input, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR && SignalStop::requested() == 0)
                continue;
            if (got < 0 || SignalStop::requested() != 0) {
                const int err = errno;
                if (SignalStop::requested() == 0)
                    console.fail("cannot read " + m_shown + ": " + reasonFromErrno(err));
                break;
            }
            if (got == 0) {
                m_path = "/proc/self/fd/" + std::to_string(m_spool);
                break;
            }
            if (!writeAll(m_spool, buffer.data(), static_cast<size_t>(got))) {
                const int err = errno;
                if (SignalStop::requested() == 0)
                    console.fail("cannot copy " + m_shown + " to the temporary folder '"
                        + printable(PxaUtils::temporaryFolderPath()) + "': " + reasonFromErrno(err));
                break;
            }
        }
    }
    if (input != STDIN_FILENO)
        ::close(input);
    if (SignalStop::requested() != 0)
        console.fail(std::string("stopped by ") + SignalStop::requestedName());
    return !m_path.empty();
}

bool copyToOutput(int from, std::ostream& out)
{
    // Writing leaves the offset at the end, so the copy must go back to the start first.
    if (::lseek(from, 0, SEEK_SET) != 0)
        return false;
    std::vector<char> buffer(CopyBlock);
    for (;;) {
        if (SignalStop::requested() != 0)
            return false;
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        // The retry passes the check at the top of the loop, so a read interrupted by a stop
        // signal ends the copy.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        // Buffered bytes can still fail to go out, so success is judged after the flush.
        if (got == 0)
            return out.flush().good();
        if (!out.write(buffer.data(), got))
            return false;
    }
}

} // namespace PxaCli
