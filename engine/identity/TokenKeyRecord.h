#pragma once

// A key container's file when the private key lives on a smart card or
// token: a small record in place of a key file,
//
//   "PXATOKN1"              8 bytes, tells it from the other key files
//   URI length              4 bytes, big-endian
//   PKCS#11 URI             UTF-8: the token's label and serial number, the
//                           key's CKA_ID, and the module when one was named
//   public key length       4 bytes, big-endian
//   public key              SubjectPublicKeyInfo (DER), in the clear
//
// The clear public key lets the owner, the own certificate and encrypting for
// oneself work without the token; only opening and signing need it.

#include "identity/PrivateKey.h"
#include "token/Pkcs11Uri.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace PxaUtils {

struct TokenKeyRecord {
    Pkcs11Uri uri;
    std::vector<uint8_t> publicKeyDer;

    // True when `bytes` are a token record (they may still be damaged).
    [[nodiscard]] static bool isRecord(const std::vector<uint8_t>& bytes);
    // The record in `bytes`; none when they are not a whole, sound record.
    [[nodiscard]] static std::optional<TokenKeyRecord> parse(const std::vector<uint8_t>& bytes);
    // The file bytes of this record.
    [[nodiscard]] std::vector<uint8_t> bytes() const;
    // The public key; none when it does not decode.
    [[nodiscard]] PublicKey publicKey() const;
};

} // namespace PxaUtils
