#pragma once

#include "certstore/CertItem.h"

#include <string>

class QWidget;

// Restoring the user's identity from a key backup instead of making a new
// one on the first run, or only its key when the keyring lost its secret.
namespace IdentityRestore {

// Asks for the backup file and its passphrase (again after a wrong one) and
// restores the identity: its key into the key container, its certificate
// into the store. Tells the user why when the backup cannot be used; nothing
// is written then. Returns the identity, or an item without a certificate
// when the user gave up or the backup was refused.
[[nodiscard]] PxaUtils::CertItem run(QWidget* parent);

// For the identity `ownerName` of this data home whose protected key no
// longer opens because the desktop keyring lost its secret: asks for a backup
// and its passphrase like run(), and when the backup is that identity's puts
// back only the key (wrapped anew where a keyring takes a secret), keeping
// the contacts. Another identity's backup, or a key that does not need it,
// changes nothing. For an identity whose key is on a smart card or token, its
// own backup of a key file moves it off the token after a question (the
// store's own certificate changes then). Tells the user how it went; true
// when the key was restored.
bool restoreLostKey(QWidget* parent, const std::u16string& ownerName);

} // namespace IdentityRestore
