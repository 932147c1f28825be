#pragma once

#include "core/ErrorInfo.h"
#include "core/Result.h"
#include "certstore/CertRef.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace PxaUtils {
namespace CertStore {

// Largest certificate file accepted; anything bigger is not a certificate.
constexpr size_t MaxCertificateFileSize = 1024 * 1024;

// Writes exactly the certificate's DER bytes to `path`, replacing an existing
// file atomically (an unnamed file beside it, flushed, then named; see
// StoreFiles::writeUserFile). ErrorCode::InvalidParameter for none or an
// empty path, the system's error for a file that cannot be written; an
// existing file is then untouched.
[[nodiscard]] ErrorInfo writeCertificateFile(const CertRef& cert, const std::u16string& path);

// Reads a certificate from a file holding it as binary DER, as Base64 text
// (with or without the BEGIN and END lines) or as hexadecimal text. None for
// anything else, an empty path, or a file larger than MaxCertificateFileSize.
// The path is opened without following a symbolic link and without waiting,
// and anything but a regular file (a FIFO, a device, a folder) is refused
// before a byte is read, so a dropped or typed path never blocks. A refusal
// gives ErrorCode::FileNotFound or ErrorCode::PathNotFound when there is no
// such file, ErrorCode::InvalidData for anything that is not a certificate
// file, ErrorCode::InvalidParameter for an empty path. The certificate is not
// in the store.
[[nodiscard]] Result<CertRef> readCertificateFile(const std::u16string& path);

// The same decoding on bytes already in memory.
[[nodiscard]] CertRef parseCertificateFile(const uint8_t* data, size_t size);

// Why a certificate read from a key file cannot become a contact.
enum class KeyFileProblem {
    None,
    // The name the contact would be filed under (its display name) is empty
    // after trimming white space, holds a NUL or another control character,
    // or is not valid UTF-8: it could be neither shown nor matched again.
    NameCannotBeShown,
    // The certificate's public key is not an RSA key: no package can be
    // encrypted for it.
    NotRsaKey,
};

// The one check every import of a key file makes (the program's and the
// command line's) before anything is written.
[[nodiscard]] KeyFileProblem checkKeyFileCertificate(const CertRef& cert);
// The problem in the user's words (English; the program translates its own).
[[nodiscard]] const char* keyFileProblemText(KeyFileProblem problem);

// True when `name` is valid UTF-8 without control characters (C0, DEL, C1)
// and not empty once white space is trimmed from both ends.
[[nodiscard]] bool isShowableName(std::string_view name);

} // namespace CertStore
} // namespace PxaUtils
