#pragma once

#include "certstore/CertRef.h"
#include "core/ErrorInfo.h"
#include "core/Result.h"
#include "identity/PrivateKey.h"

#include <string>

namespace PxaUtils {

// Which certificates of the store have their private key at hand. The store
// itself knows only certificates; the key files are the identity's, so the
// questions that join both live here, above the store.
namespace CertStore {

// The user's own certificate: the first in store order whose common name
// equals the own subject (setOwnSubject) exactly and whose private key is
// present. None when no own subject was set or nothing matches.
[[nodiscard]] CertRef findOwnCertificate();

// True when the private key of `cert` is reachable: its key container exists
// and holds the key pair of the certificate's public key.
[[nodiscard]] bool hasPrivateKey(const CertRef& cert);
// The private key of `cert` from the key container it belongs to (the store's
// properties of that certificate when the reference carries none).
// ErrorCode::InvalidParameter for none, ErrorCode::NteNoKey when there is no
// such container or its key does not match the certificate, the container's
// error (KeyContainer::loadKey) when its key cannot be read now.
[[nodiscard]] Result<PrivateKey> privateKeyFor(const CertRef& cert);

// The store properties an unlisted certificate gets back when it is listed
// again (relistUnlisted): an identity's when the key container named by its
// common name holds its key, none otherwise. Compares public keys only, so a
// wrapped key is found without the keyring.
[[nodiscard]] CertProperties relistedProperties(const CertRef& cert);

} // namespace CertStore
} // namespace PxaUtils
