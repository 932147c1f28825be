#pragma once

#include "crypto/CertItem.h"

class QWidget;

// Restoring the user's identity from a key backup instead of making a new
// one on the first run.
namespace IdentityRestore {

// Asks for the backup file and its passphrase (again after a wrong one) and
// restores the identity: its key into the key container, its certificate
// into the store. Tells the user why when the backup cannot be used; nothing
// is written then. Returns the identity, or an item without a certificate
// when the user gave up or the backup was refused.
[[nodiscard]] PxaUtils::CertItem run(QWidget* parent);

} // namespace IdentityRestore
