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
struct OwnRecipientMatch;

// Signature entries larger than this are neither written nor read.
constexpr size_t MaxSignatureEntrySize = 8u * 1024 * 1024;

// What the sender signs, encoded little-endian. Version 2, written: u32
// version, the 32-byte tree digest of the inner container from offset 20 to
// its end, the 32-byte SHA-256 of the envelope entry's bytes, u32 count, then
// per RecipientInfo in envelope order a u32 length, the DER of its
// IssuerAndSerialNumber and the 32-byte SHA-256 fingerprint of the
// recipient's certificate (DER). Version 1, still read: u32 version, the tree
// digest, u32 count, then per recipient a u32 length and its
// IssuerAndSerialNumber.
//
// Issuer and serial number can be copied into a certificate for anyone's
// key; the envelope's digest and the fingerprints tie the signature to the
// envelope the sender made and to the certificates it was made for.
struct SignatureStatement {
    static constexpr uint32_t CurrentVersion = 2;
    static constexpr uint32_t FirstVersion = 1;

    uint32_t version = CurrentVersion;
    Sha256Digest contentDigest {};
    // Version 2 only.
    Sha256Digest envelopeDigest {};
    std::vector<std::vector<uint8_t>> recipients;
    // Version 2 only: one per recipient, in the same order.
    std::vector<Sha256Digest> fingerprints;

    [[nodiscard]] std::vector<uint8_t> encode() const;
    // False unless the bytes are exactly one statement of version 1 or 2.
    [[nodiscard]] static bool decode(const uint8_t* data, size_t size, SignatureStatement& statement);
};

// SHA-256 of bytes: the envelope's digest and certificate fingerprints of a
// statement.
[[nodiscard]] Sha256Digest sha256Of(const std::vector<uint8_t>& bytes);

// The DER of each RecipientInfo's IssuerAndSerialNumber of a decoded
// envelope, in envelope order. False when a RecipientInfo names its
// certificate otherwise.
[[nodiscard]] bool recipientIdentifiers(CMS_ContentInfo* envelope, std::vector<std::vector<uint8_t>>& identifiers);

// The statement for a package's envelope (its bytes) made for `certificates`
// in their order (RecipientInfo i for certificates[i], as the envelope is
// written): the content digest, the envelope's digest, and each
// RecipientInfo's identifier with its certificate's fingerprint. False when
// the envelope does not decode or a RecipientInfo does not name its
// certificate.
[[nodiscard]] bool packageStatement(const Sha256Digest& contentDigest, const std::vector<uint8_t>& envelope,
    X509* const* certificates, size_t count, SignatureStatement& statement);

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
// Every check runs whatever an earlier one found (a SignedData that does not
// parse is replaced by a fixed decoy for the rest), so the time taken does
// not tell which one failed.
struct SignedStatement {
    CertRef signer;
    SignatureStatement statement;
    // The signing time among the signed attributes, seconds since 1970 UTC.
    std::optional<int64_t> signingTime;
    // The envelope was opened by the own subject with the own key: no
    // certificate of the user's at hand could be found in the statement.
    bool sentToCertificateNoLongerKept = false;
};
[[nodiscard]] bool openSignatureEntry(const uint8_t* data, size_t size, const SessionKey& sessionKey,
    SignedStatement& opened);

// The same for a package: the signature also names exactly the recipients of
// the package's envelope (its bytes), in their order. A version 2 statement
// must also hold the envelope's digest and, for the RecipientInfo that opened
// the envelope (`match`), the fingerprint of the user's certificate it names;
// when the own subject opened it instead, no certificate can be compared and
// `sentToCertificateNoLongerKept` is set.
[[nodiscard]] bool openPackageSignature(const std::vector<uint8_t>& entry, const std::vector<uint8_t>& envelope,
    const SessionKey& sessionKey, const OwnRecipientMatch& match, SignedStatement& opened);

// The signer's name, fingerprint and certificate with the given state.
[[nodiscard]] SignatureOutcome describeSigner(const CertRef& signer, SignatureState state);
// The outcome of an opened signature: the signer matched against the
// contacts (matchSigner), its signing time, the warning when that time lies
// more than SigningTimeTolerance ahead of `now`, and the one when the
// envelope was opened for a certificate of the user's that is no longer kept.
[[nodiscard]] SignatureOutcome signatureOutcome(const SignedStatement& opened, bool contentChecked, int64_t now);
// The outcome of a verified signature: the certificate store decides whether
// the signer is a contact (the same issuer bytes, serial number and
// fingerprint), a stranger, or someone using a contact's name with another
// certificate.
[[nodiscard]] SignatureOutcome matchSigner(const CertRef& signer);

} // namespace PxaUtils
