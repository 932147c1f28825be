#pragma once

// A contact's renewed certificate: when a contact renews their certificate
// for the same key pair, importing the new key file updates the contact in
// place (details, list position and trust stay) instead of being refused as
// a second contact of that name. Only a certificate that the stored key
// itself signed qualifies, so nobody else can swap a contact's certificate.

#include "core/ErrorInfo.h"
#include "certstore/CertRef.h"

namespace PxaUtils {
namespace ContactCertificateUpdate {

// The stored contact certificate that `cert` renews: one of the same display
// name and the same public key, without a private key of the user's (not the
// user's own), where `cert` is self-signed (issuer equals subject, byte for
// byte), its signature verifies with the stored certificate's key, it is not
// the stored certificate itself and it is valid until later. None otherwise.
[[nodiscard]] CertRef renewedFrom(const CertRef& cert);

// Puts `cert` in the place of `stored` in the store.
[[nodiscard]] ErrorInfo apply(const CertRef& stored, const CertRef& cert);

// "Updated the certificate of NAME (same key, valid until DATE)."
[[nodiscard]] std::string updatedText(const CertRef& cert);

} // namespace ContactCertificateUpdate
} // namespace PxaUtils
