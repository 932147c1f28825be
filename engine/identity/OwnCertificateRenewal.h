#pragma once

// Renewing the user's own certificate before it expires: a new self-signed
// certificate for the same key pair (a new serial number, five years from
// now) takes the old one's place in the store, and the old one is kept among
// the earlier own certificates, so every package made for it still opens.
// Contacts who import the new key file keep their details (see
// ContactCertificateUpdate.h): the key is the same.

#include "core/ErrorInfo.h"
#include "core/Result.h"
#include "certstore/CertRef.h"

#include <cstdint>
#include <string>

namespace PxaUtils {
namespace OwnCertificateRenewal {

// From this many days before the own certificate expires, the program offers
// to renew it.
constexpr int NoticeDays = 60;

// True when `own` expires within NoticeDays of `now` (or expired already).
[[nodiscard]] bool isDue(const CertRef& own, int64_t now);

// Renews `own`, the certificate of the identity `ownerName`, at `now`: the
// new certificate (with the identity's store properties) replaces `own` in
// the store after `own` was kept among the earlier own certificates. On
// failure the reason, and the store is unchanged: ErrorCode::CannotMake when
// the new certificate would not hold the same public key (the key container
// no longer has the key pair of `own`).
[[nodiscard]] Result<CertRef> renew(const CertRef& own, const std::u16string& ownerName, int64_t now);

} // namespace OwnCertificateRenewal
} // namespace PxaUtils
