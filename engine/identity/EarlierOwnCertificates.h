#pragma once

#include "certstore/CertRef.h"

#include <string>
#include <vector>

namespace PxaUtils {

// Every certificate that was ever the user's own, kept in a folder of its own
// beside the certificate store ("<data home>/Parcelix Own Certificates",
// mode 0700, one DER file per certificate, mode 0600). A package stays
// addressed to the certificate it was made for: when the identity is made
// again (a new serial number for the same key pair) or the store is lost,
// these copies still say which recipient of an older package is the user.
// The folder is not part of the store and its index, so the contact list
// pairs with the store exactly as before, and a reset of the store leaves it
// alone.
namespace EarlierOwnCertificates {

// "<data home>/Parcelix Own Certificates" without a trailing slash.
[[nodiscard]] std::u16string folderPath();

// Keeps a copy of `certificate` (nothing happens when it is kept already).
// False when it could not be written.
[[nodiscard]] bool keep(const CertRef& certificate);

// Every certificate kept, in file name order; unreadable files are skipped.
[[nodiscard]] std::vector<CertRef> all();

} // namespace EarlierOwnCertificates
} // namespace PxaUtils
