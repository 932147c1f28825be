#include "core/SystemError.h"

#include "core/Utf.h"

#include <cerrno>
#include <mutex>

namespace PxaUtils {

// Several errno values may share one code, so the mapping cannot be reversed: EACCES and EPERM
// both give 5, and the original errno is lost.
uint32_t errorFromErrno(int err)
{
    switch (err) {
    case 0: return ErrorCode::Success;
    case ENOENT: return ErrorCode::FileNotFound;
    case ENOTDIR: return ErrorCode::PathNotFound;
    case EMFILE:
    case ENFILE: return ErrorCode::TooManyOpenFiles;
    case EACCES:
    case EPERM: return ErrorCode::AccessDenied;
    case EBADF: return ErrorCode::InvalidHandle;
    case ENOMEM: return ErrorCode::NotEnoughMemory;
    case EROFS: return ErrorCode::WriteProtect;
    case ETXTBSY:
    case EBUSY: return ErrorCode::Busy;
    case EEXIST: return ErrorCode::FileExists;
    case EINVAL: return ErrorCode::InvalidParameter;
    case EPIPE: return ErrorCode::BrokenPipe;
    case ENOSPC:
    // A used-up quota is reported like a full disk, since in both cases the write found no room.
    case EDQUOT: return ErrorCode::DiskFull;
    case ENOTEMPTY: return ErrorCode::DirNotEmpty;
    case ENAMETOOLONG: return ErrorCode::FilenameTooLong;
    case EFBIG: return ErrorCode::FileTooLarge;
    // Opening a folder for writing fails with EISDIR, which is reported as a refusal, the same
    // code as EACCES.
    case EISDIR: return ErrorCode::AccessDenied;
    case ELOOP: return ErrorCode::InvalidName;
    case EIO: return ErrorCode::IoDevice;
    case ENOTSUP: return ErrorCode::NotSupported;
    case ETIMEDOUT: return ErrorCode::Timeout;
    // An unlisted errno must still count as a failure, so it never becomes Success. For example,
    // ESPIPE from seeking in a pipe ends up here as 1117.
    default: return ErrorCode::IoDevice;
    }
}

namespace {

std::mutex& labelMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& tokenLabel()
{
    static std::string label;
    return label;
}

std::u16string tokenName()
{
    std::lock_guard lock(labelMutex());
    return u"'" + fromUtf8(tokenLabel()) + u"'";
}

} // namespace

void setTokenMessageLabel(const std::string& label)
{
    std::lock_guard lock(labelMutex());
    tokenLabel() = label;
}

// Call this directly after the failed call and before any cleanup, because close or unlink can
// overwrite errno. With errno at 0 it returns Success, so it cannot be used to find out whether
// something failed.
uint32_t lastSystemError()
{
    return errorFromErrno(errno);
}

std::u16string systemMessage(uint32_t code)
{
    switch (code) {
    case ErrorCode::Success: return u"The operation completed successfully.";
    case ErrorCode::FileNotFound: return u"The system cannot find the file specified.";
    case ErrorCode::PathNotFound: return u"The system cannot find the path specified.";
    case ErrorCode::TooManyOpenFiles: return u"The system cannot open the file.";
    case ErrorCode::AccessDenied: return u"Access is denied.";
    case ErrorCode::InvalidHandle: return u"The handle is invalid.";
    case ErrorCode::NotEnoughMemory: return u"Not enough memory resources are available to process this command.";
    case ErrorCode::BadFormat: return u"An attempt was made to load a program with an incorrect format.";
    case ErrorCode::InvalidData: return u"The data is invalid.";
    case ErrorCode::WriteProtect: return u"The media is write protected.";
    case ErrorCode::ReadFault: return u"The system cannot read from the specified device.";
    case ErrorCode::SharingViolation: return u"The process cannot access the file because it is being used by another process.";
    case ErrorCode::HandleEof: return u"Reached the end of the file.";
    case ErrorCode::NotSupported: return u"The request is not supported.";
    case ErrorCode::FileExists: return u"The file exists.";
    case ErrorCode::CannotMake: return u"The directory or file cannot be created.";
    case ErrorCode::InvalidPassword: return u"The specified password is not correct.";
    case ErrorCode::InvalidParameter: return u"The parameter is incorrect.";
    case ErrorCode::BrokenPipe: return u"The pipe has been ended.";
    case ErrorCode::DiskFull: return u"There is not enough space on the disk.";
    case ErrorCode::InvalidName: return u"The filename, directory name, or volume label syntax is incorrect.";
    case ErrorCode::DirNotEmpty: return u"The directory is not empty.";
    case ErrorCode::Busy: return u"The requested resource is in use.";
    case ErrorCode::AlreadyExists: return u"Cannot create a file when that file already exists.";
    case ErrorCode::FilenameTooLong: return u"The filename or extension is too long.";
    case ErrorCode::FileTooLarge: return u"The file size exceeds the limit allowed and cannot be saved.";
    case ErrorCode::Directory: return u"The directory name is invalid.";
    case ErrorCode::FileInvalid: return u"The volume for a file has been externally altered so that the opened file is no longer valid.";
    case ErrorCode::IoDevice: return u"The request could not be performed because of an I/O device error.";
    case ErrorCode::NotFound: return u"Element not found.";
    case ErrorCode::Cancelled: return u"The operation was canceled by the user.";
    case ErrorCode::KeyringUnavailable:
        return u"Your private key is protected by your desktop keyring, which is locked or not running. "
               u"Unlock it and try again.";
    case ErrorCode::Timeout: return u"This operation returned because the timeout period expired.";
    case ErrorCode::InvalidDatatype: return u"The datatype is invalid.";
    case ErrorCode::NteBadUid: return u"Bad UID.";
    case ErrorCode::KeyringSecretMissing:
        return u"Your private key is protected by your desktop keyring, which no longer holds its secret. "
               u"The key cannot be recovered without a backup: use Restore From Backup\u2026";
    case ErrorCode::NteNoKey: return u"Key does not exist.";
    case ErrorCode::RecipientNotFound: return u"Cannot find the certificate and private key for decryption.";
    case ErrorCode::CryptNotFound: return u"Cannot find object or property.";
    case ErrorCode::FileChanged: return u"A file changed while it was being packed.";
    case ErrorCode::SignatureRequired: return u"The package is not signed by one of your contacts.";
    case ErrorCode::TokenAbsent: return u"Insert the smart card or token " + tokenName() + u" that holds your key.";
    case ErrorCode::TokenPinWrong: return u"The PIN is wrong.";
    case ErrorCode::TokenPinWrongFewTries: return u"The PIN is wrong. Few tries are left.";
    case ErrorCode::TokenPinWrongFinalTry: return u"The PIN is wrong. Only one try is left.";
    case ErrorCode::TokenPinBlocked:
        return u"The PIN of " + tokenName() + u" is blocked. Unblock it with the tool of your card's issuer.";
    case ErrorCode::TokenKeyMissing:
        return u"The smart card or token " + tokenName() + u" no longer holds your key.";
    case ErrorCode::TokenFailed: return u"The smart card or token " + tokenName() + u" did not answer as expected.";
    default: return std::u16string();
    }
}

} // namespace PxaUtils
