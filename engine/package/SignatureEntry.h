#pragma once

#include "certstore/CertRef.h"
#include "package/PackageSignature.h"
#include "stream/TreeDigest.h"

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Declared as in <openssl/cms.h>, which need not be included here.
typedef struct CMS_ContentInfo_st CMS_ContentInfo;

namespace PxaUtils {

class SessionKey;

// Signature entries larger than this are neither written nor read.
constexpr size_t MaxSignatureEntrySize = 8u * 1024 * 1024;

// What the sender signs: the format version, the tree digest of the inner
// container from offset 20 to its end, and the DER of each RecipientInfo's
// IssuerAndSerialNumber in envelope order. Encoded little-endian: u32
// version, 32 digest bytes, u32 count, then per recipient a u32 length and
// its bytes.
struct SignatureStatement {
    static constexpr uint32_t CurrentVersion = 1;

    uint32_t version = CurrentVersion;
    Sha256Digest contentDigest {};
    std::vector<std::vector<uint8_t>> recipients;

    [[nodiscard]] std::vector<uint8_t> encode() const;
    // False unless the bytes are exactly one statement of the current version.
    [[nodiscard]] static bool decode(const uint8_t* data, size_t size, SignatureStatement& statement);
};

// The DER of each RecipientInfo's IssuerAndSerialNumber of a decoded
// envelope, in envelope order. False when a RecipientInfo names its
// certificate otherwise.
[[nodiscard]] bool recipientIdentifiers(CMS_ContentInfo* envelope, std::vector<std::vector<uint8_t>>& identifiers);

// The signature entry's data: a CMS SignedData (SHA-256, RSA PKCS#1 v1.5,
// the signer's certificate included, the signing time among the signed
// attributes) whose content is the statement, padded with zero bytes to a
// multiple of 1 KiB and encrypted with AES-256-CBC under the session key
// with a random IV of its own, which is written in front. The signing time
// is `signingTime` (seconds since 1970 UTC) when given, else now. False on
// failure.
[[nodiscard]] bool makeSignatureEntry(const SignatureStatement& statement, X509* certificate, EVP_PKEY* key,
    const SessionKey& sessionKey, std::vector<uint8_t>& entry, std::optional<int64_t> signingTime = std::nullopt);

// The signer and the statement of a signature entry. False when the entry
// does not decrypt under the session key, is not one SignedData followed by
// zero bytes, has not exactly one signer, or its signature does not verify
// for the certificate it includes (that certificate is not checked: trust
// comes from comparing it with the certificate store).
struct SignedStatement {
    CertRef signer;
    SignatureStatement statement;
    // The signing time among the signed attributes, seconds since 1970 UTC.
    std::optional<int64_t> signingTime;
};
[[nodiscard]] bool openSignatureEntry(const uint8_t* data, size_t size, const SessionKey& sessionKey,
    SignedStatement& opened);

// The same for a package: the signature also names exactly the recipients of
// the package's envelope (its bytes), in their order.
[[nodiscard]] bool openPackageSignature(const std::vector<uint8_t>& entry, const std::vector<uint8_t>& envelope,
    const SessionKey& sessionKey, SignedStatement& opened);

// The signer's name, fingerprint and certificate with the given state.
[[nodiscard]] SignatureOutcome describeSigner(const CertRef& signer, SignatureState state);
// The outcome of an opened signature: the signer matched against the
// contacts (matchSigner), its signing time, and the warning when that time
// lies more than SigningTimeTolerance ahead of `now`.
[[nodiscard]] SignatureOutcome signatureOutcome(const SignedStatement& opened, bool contentChecked, int64_t now);
// The outcome of a verified signature: the certificate store decides whether
// the signer is a contact (the same issuer bytes, serial number and
// fingerprint), a stranger, or someone using a contact's name with another
// certificate.
[[nodiscard]] SignatureOutcome matchSigner(const CertRef& signer);

} // namespace PxaUtils
