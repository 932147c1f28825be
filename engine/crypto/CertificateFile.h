#pragma once

#include "crypto/CertRef.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace PxaUtils {
namespace CertStore {

// Largest certificate file accepted; anything bigger is not a certificate.
constexpr size_t MaxCertificateFileSize = 1024 * 1024;

// Writes exactly the certificate's DER bytes to `path`, replacing an existing
// file atomically (temporary file beside it, flushed, then renamed). False for
// none, an empty path, or any failure; an existing file is then untouched.
[[nodiscard]] bool writeCertificateFile(const CertRef& cert, const std::u16string& path);

// Reads a certificate from a file holding it as binary DER, as Base64 text
// (with or without the BEGIN and END lines) or as hexadecimal text. None for
// anything else, an empty path, or a file larger than MaxCertificateFileSize.
// The certificate is not in the store.
[[nodiscard]] CertRef readCertificateFile(const std::u16string& path);

// The same decoding on bytes already in memory.
[[nodiscard]] CertRef parseCertificateFile(const uint8_t* data, size_t size);

} // namespace CertStore
} // namespace PxaUtils
