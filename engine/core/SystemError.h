#pragma once

#include <cstdint>
#include <string>

namespace PxaUtils {

// The program's error vocabulary keeps the Windows error numbers and HRESULTs
// that the user interface branches on. Operating-system failures (errno) are
// mapped onto them; an errno is never stored as a code itself, because raw
// errno values collide with the program's own codes (EAGAIN is 11, EACCES 13).
namespace ErrorCode {
constexpr uint32_t Success = 0;
constexpr uint32_t FileNotFound = 2;
constexpr uint32_t PathNotFound = 3;
constexpr uint32_t TooManyOpenFiles = 4;
constexpr uint32_t AccessDenied = 5;
constexpr uint32_t InvalidHandle = 6;
constexpr uint32_t NotEnoughMemory = 8;
constexpr uint32_t BadFormat = 11;
constexpr uint32_t InvalidData = 13;
constexpr uint32_t WriteProtect = 19;
constexpr uint32_t ReadFault = 30;
constexpr uint32_t SharingViolation = 32;
constexpr uint32_t HandleEof = 38;
constexpr uint32_t NotSupported = 50;
constexpr uint32_t FileExists = 80;
constexpr uint32_t CannotMake = 82;
constexpr uint32_t InvalidPassword = 86; // a passphrase that does not open a backup
constexpr uint32_t InvalidParameter = 87;
constexpr uint32_t BrokenPipe = 109;
constexpr uint32_t DiskFull = 112;
constexpr uint32_t InvalidName = 123;
constexpr uint32_t DirNotEmpty = 145;
constexpr uint32_t Busy = 170;
constexpr uint32_t AlreadyExists = 183;
constexpr uint32_t FilenameTooLong = 206;
constexpr uint32_t FileTooLarge = 223;
constexpr uint32_t Directory = 267;
constexpr uint32_t FileInvalid = 1006;
constexpr uint32_t IoDevice = 1117;
constexpr uint32_t NotFound = 1168;
constexpr uint32_t Cancelled = 1223;
constexpr uint32_t InvalidDatatype = 1616;
constexpr uint32_t Timeout = 1460;
constexpr uint32_t KeyringUnavailable = 1062; // ERROR_SERVICE_NOT_ACTIVE: the keyring is locked or not running
constexpr uint32_t NteBadUid = 0x80090002u;      // digest could not be computed
constexpr uint32_t NteBadKeyset = 0x80090016u;
constexpr uint32_t KeyringSecretMissing = NteBadKeyset; // a wrapped key's secret is gone from the keyring
constexpr uint32_t NteNoKey = 0x8009000Du;
constexpr uint32_t RecipientNotFound = 0x8009100Bu; // CRYPT_E_RECIPIENT_NOT_FOUND
constexpr uint32_t CryptNotFound = 0x80092004u;
// The program's own codes carry the customer bit (0x20000000) that Windows
// leaves to applications, so they never collide with a system code.
constexpr uint32_t FileChanged = 0x20000001u; // a source file changed while it was being packed
// 0x20000002 is not used: a signature that does not verify is a damaged package.
constexpr uint32_t SignatureRequired = 0x20000003u; // a package that had to be signed by a contact is not
// A key on a smart card or token. The texts name the token by the label
// setTokenMessageLabel gave.
constexpr uint32_t TokenAbsent = 0x20000010u;          // the token that holds the key is not present
constexpr uint32_t TokenPinWrong = 0x20000011u;        // the PIN was wrong
constexpr uint32_t TokenPinWrongFewTries = 0x20000012u; // ... and the token says few tries are left
constexpr uint32_t TokenPinWrongFinalTry = 0x20000013u; // ... and the token says one try is left
constexpr uint32_t TokenPinBlocked = 0x20000014u;      // the PIN is blocked
constexpr uint32_t TokenKeyMissing = 0x20000015u;      // the token no longer holds the key
constexpr uint32_t TokenFailed = 0x20000016u;          // the token or its module did not work
} // namespace ErrorCode

// Maps an errno value to the program's (Windows-numbered) error code.
[[nodiscard]] uint32_t errorFromErrno(int err);
// errorFromErrno(errno).
[[nodiscard]] uint32_t lastSystemError();

// The label of the token that the token codes' texts name: the one that
// holds the user's key (a process uses one such token at a time).
void setTokenMessageLabel(const std::string& label);

// The program's own English text for a code; empty for a code it does not know.
[[nodiscard]] std::u16string systemMessage(uint32_t code);

} // namespace PxaUtils
