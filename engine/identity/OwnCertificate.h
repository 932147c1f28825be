#pragma once

#include "certstore/CertRef.h"

#include <functional>
#include <string>
#include <vector>

namespace PxaUtils {

// Which certificate is the user's own. The user is whoever holds the private
// key: the own certificate is one whose public key is the key pair of a key
// file in the key folder. When several certificates qualify (identities made
// for other names, or the same name again), the one whose display name is the
// preferred name (the setting "OwnerName") wins, else the newest. Only public
// data is compared (the certificate's public key with each key file's), so
// finding the owner never needs the private key itself.
namespace OwnCertificate {

// The own certificate among `certificates` (given in store order): see above;
// "newest" is the latest start of validity, the later in store order on a
// tie. None when no certificate's key is in the key folder.
[[nodiscard]] CertRef choose(const std::vector<CertRef>& certificates, const std::u16string& preferredName);

// The rule of choose for any test of which certificates qualify: among those
// `qualifies` accepts, the one named `preferredName`, else the newest.
[[nodiscard]] CertRef preferredOrNewest(const std::vector<CertRef>& certificates,
    const std::u16string& preferredName, const std::function<bool(const CertRef&)>& qualifies);

// The same over the certificate store.
[[nodiscard]] CertRef find(const std::u16string& preferredName);

} // namespace OwnCertificate
} // namespace PxaUtils
