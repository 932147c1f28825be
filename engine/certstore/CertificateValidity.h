#pragma once

// Whether a certificate is inside its validity period at a given moment, and
// the dates of that period as the messages show them. A contact whose
// certificate expired may have lost or replaced its key; one that is not
// valid yet was made with a wrong clock or is not meant for use yet.

#include "certstore/CertRef.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace PxaUtils {

enum class Validity {
    Valid,
    Expired,     // after notAfter
    NotYetValid, // before notBefore
};

// The certificate's notBefore and notAfter as Unix times (UTC). False for
// none or a date that cannot be read.
[[nodiscard]] bool validityPeriod(const CertRef& cert, int64_t& notBefore, int64_t& notAfter);

// The state at `when` (Unix time). A certificate whose dates cannot be read
// counts as expired: nothing says it may be used.
[[nodiscard]] Validity validityAt(const CertRef& cert, int64_t when);
[[nodiscard]] Validity validityNow(const CertRef& cert);

// A Unix time as the day it falls on in UTC, "YYYY-MM-DD".
[[nodiscard]] std::string formatDate(int64_t when);

// The sentence that tells why the certificate is not valid at `when`
// ("This certificate expired on DATE." / "This certificate is valid only
// from DATE."); empty when it is valid.
[[nodiscard]] std::string validityText(const CertRef& cert, int64_t when);

} // namespace PxaUtils
