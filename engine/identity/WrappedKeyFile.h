#pragma once

#include "identity/KeyWrappingStore.h"
#include "identity/PrivateKey.h"

#include <cstdint>
#include <vector>

namespace PxaUtils {

// A key container's file when its private key is wrapped with a secret kept
// in the desktop keyring:
//
//   "PXAWRAP1"                     8 bytes, tells it from a plain PKCS#8 file
//   public key length              4 bytes, big-endian
//   public key                     SubjectPublicKeyInfo (DER), in the clear
//   nonce                          12 bytes
//   private key                    PKCS#8 (DER) encrypted with AES-256-GCM
//   tag                            16 bytes
//
// Everything before the nonce is authenticated with the private key, so the
// clear public key cannot be swapped. The public key is readable without the
// keyring (finding the owner, encrypting to oneself); the file alone never
// yields the private key.
namespace WrappedKeyFile {

// True when `bytes` are a wrapped key file (they may still be damaged).
[[nodiscard]] bool isWrapped(const std::vector<uint8_t>& bytes);

// The file bytes for `key` wrapped with `secret`; empty when it failed.
[[nodiscard]] std::vector<uint8_t> wrap(EVP_PKEY* key, const WrappingKey& secret);

// The private key in a wrapped file; none when the file is damaged or the
// secret is not the one it was wrapped with.
[[nodiscard]] PrivateKey unwrap(const std::vector<uint8_t>& bytes, const WrappingKey& secret);

// The clear public key of a wrapped file; none when the file is damaged.
[[nodiscard]] PrivateKey publicKey(const std::vector<uint8_t>& bytes);

} // namespace WrappedKeyFile

} // namespace PxaUtils
