#pragma once

#include "core/Progress.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <openssl/types.h>
#include <string>
#include <vector>

// Declared as in <openssl/cms.h>, which need not be included here.
typedef struct CMS_ContentInfo_st CMS_ContentInfo;

namespace PxaUtils {

class SessionKey;
struct OwnRecipientMatch;

// The key envelope of a package: the DER encoding of a CMS ContentInfo of type
// EnvelopedData (version 0) whose content is the KeyEnvelope record, encrypted
// with a fresh triple-DES key and IV, that key wrapped with RSA PKCS#1 v1.5 for
// each recipient certificate (issuerAndSerialNumber, one RecipientInfo per
// certificate in the order given). Nothing comes before or after it.

// Envelope files larger than this are neither written nor read: a reader must
// never take a size from outside as the amount of memory to use. It leaves room
// for thousands of recipients.
constexpr size_t MaxEnvelopeSize = 8u * 1024 * 1024;

// Writes the envelope of `key` for `count` RSA certificates to `path`
// (created or replaced). On any failure the file is deleted and the result is
// false; a certificate without an RSA key is a failure.
[[nodiscard]] bool writeEnvelope(const std::u16string& path, const SessionKey& key, X509* const* certificates,
    size_t count);
[[nodiscard]] bool writeEnvelope(const std::u16string& path, const SessionKey& key,
    const std::vector<X509*>& certificates);

// The envelope bytes of `key` for `count` RSA certificates, in memory. False
// on any failure; a certificate without an RSA key is a failure.
[[nodiscard]] bool encodeEnvelope(const SessionKey& key, X509* const* certificates, size_t count,
    std::vector<uint8_t>& der);

// Reads the envelope file at `path` and opens it as the user (see
// openAsOwnRecipient: the own certificate, any earlier own certificate, or
// the own subject with the own key). Returns the session key with its IV, or
// nothing. When the envelope does not name the user (or the user has no certificate)
// and both a callback and a user parameter are given, the user parameter's
// error becomes ErrorCode::RecipientNotFound and the callback gets one EngineError report
// (total 0, done 0) before nothing is returned.
[[nodiscard]] std::unique_ptr<SessionKey> readEnvelope(const std::u16string& path,
    ProgressCallback callback = nullptr, UserParameter* userParameter = nullptr);
// The same for the envelope's bytes in memory; `match`, when given, tells
// which RecipientInfo and certificate of the user's opened it.
[[nodiscard]] std::unique_ptr<SessionKey> readEnvelope(const uint8_t* data, size_t size,
    ProgressCallback callback = nullptr, UserParameter* userParameter = nullptr, OwnRecipientMatch* match = nullptr);

// The same for the envelope of a package being opened, with one difference:
// when the RecipientInfo that names the user does not open (its RSA block,
// the key record's cipher or the record's length), the result is a random
// key instead of nothing, as CMS does against an oracle of the unwrap. The
// failure then shows as damaged content once the whole package has been
// read, not as an answer of its own.
[[nodiscard]] std::unique_ptr<SessionKey> readPackageEnvelope(const uint8_t* data, size_t size,
    ProgressCallback callback = nullptr, UserParameter* userParameter = nullptr, OwnRecipientMatch* match = nullptr);

// True when the bytes are an envelope with at least one RecipientInfo.
[[nodiscard]] bool envelopeHasRecipients(const uint8_t* data, size_t size);

// Index of the first of the first `count` RecipientInfos of `message` that
// names the user's own certificate by issuer and serial number, or -1 (also
// when there is no own certificate).
[[nodiscard]] int findOwnRecipient(CMS_ContentInfo* message, int count);
// The same for a given certificate.
[[nodiscard]] int findRecipient(CMS_ContentInfo* message, int count, X509* certificate);

// Decodes an envelope file's bytes: an EnvelopedData ContentInfo with nothing
// after it, or null. The caller frees the result with CMS_ContentInfo_free.
[[nodiscard]] CMS_ContentInfo* decodeEnvelope(const uint8_t* data, size_t size);
// Number of RecipientInfos of a decoded envelope.
[[nodiscard]] int recipientCount(CMS_ContentInfo* message);
// Decrypts the first RecipientInfo that names `certificate` with its
// `privateKey`, then the content, and unpacks it into `key`. False when any
// step fails or the record is malformed.
[[nodiscard]] bool openRecipient(CMS_ContentInfo* message, X509* certificate, EVP_PKEY* privateKey, SessionKey& key);

} // namespace PxaUtils
