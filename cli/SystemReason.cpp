#include "SystemReason.h"

#include "Console.h"

#include "core/SystemError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace PxaCli {

using namespace PxaUtils;

namespace {

struct Reason {
    int err;
    uint32_t code;
    const char* words;
};

// errno and the engine's code for the same failure, and what the user reads.
constexpr Reason Reasons[] = {
    { ENOENT, ErrorCode::FileNotFound, "there is no such file or folder" },
    { ENOTDIR, ErrorCode::PathNotFound, "a part of the path is not a folder" },
    { EACCES, ErrorCode::AccessDenied, "permission denied" },
    { EPERM, ErrorCode::AccessDenied, "permission denied" },
    { ENOSPC, ErrorCode::DiskFull, "no space left on the device" },
    { EDQUOT, ErrorCode::DiskFull, "no space left on the device" },
    { EROFS, ErrorCode::WriteProtect, "the file system is read-only" },
    { EFBIG, ErrorCode::FileTooLarge, "the file is too large" },
    { EIO, ErrorCode::IoDevice, "an input/output error of the device" },
    { EPIPE, ErrorCode::BrokenPipe, "the reading end was closed" },
    { ENOMEM, ErrorCode::NotEnoughMemory, "not enough memory" },
    { EEXIST, ErrorCode::FileExists, "it exists already" },
    { EISDIR, ErrorCode::Directory, "it is a folder" },
    { ENAMETOOLONG, ErrorCode::FilenameTooLong, "the name is too long" },
    { EMFILE, ErrorCode::TooManyOpenFiles, "too many open files" },
    { ELOOP, 0, "too many levels of symbolic links" },
    { EBUSY, ErrorCode::Busy, "the device or file is busy" },
};

// Lowers the first letter unless a second capital follows, so "Directory not empty." becomes
// "directory not empty" while a text starting with "RSA" keeps its capitals. Trailing dots and
// spaces go, since the caller's sentence continues or ends by itself.
std::string lowerFirst(std::string text)
{
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] < 'A' || text[1] > 'Z'))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

std::string reasonFromErrno(int err)
{
    for (const Reason& reason : Reasons)
        if (reason.err == err)
            return reason.words;
    return lowerFirst(std::strerror(err));
}

std::string reasonOfFile(const ErrorInfo& result)
{
    return result.code() == ErrorCode::AccessDenied ? "permission denied" : reasonFromResult(result);
}

std::string reasonFromResult(const ErrorInfo& result)
{
    // Tested ahead of the table, whose row for this code would say only "permission denied".
    if (result.code() == ErrorCode::AccessDenied)
        return "permission denied, or not a regular file";
    if (result.code() == 0)
        return "a read or write failed (is the device full?)";
    // A row with code 0, such as ELOOP, has no engine code and can be found by errno only.
    for (const Reason& reason : Reasons)
        if (reason.code != 0 && reason.code == result.code())
            return reason.words;
    std::string text = lowerFirst(printable(result.text()));
    if (text.empty()) {
        char code[32];
        // Codes up to 65535 are printed in decimal, as in "error 1234"; larger ones in hexadecimal
        // with eight digits, so 65536 gives "error 0x00010000".
        std::snprintf(code, sizeof code, result.code() > 0xFFFF ? "error 0x%08X" : "error %u", result.code());
        text = code;
    }
    return text;
}

} // namespace PxaCli
