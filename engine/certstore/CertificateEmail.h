#pragma once

// The e-mail address a certificate names for its holder, so that a contact
// imported without one still has the address its certificate carries.

#include "certstore/CertRef.h"

#include <string>

namespace PxaUtils {

// The subject's emailAddress attribute, else the first rfc822Name of the
// subjectAltName extension; empty when there is neither, or when the address
// holds control characters or is not valid text.
[[nodiscard]] std::u16string certificateEmail(const CertRef& cert);

} // namespace PxaUtils
