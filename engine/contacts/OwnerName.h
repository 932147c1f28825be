#pragma once

#include "certstore/CertRef.h"

#include <string>

namespace PxaUtils {

class XmlConfig;

// The owner's contact name, found from the user's data rather than trusted
// from the settings. The owner is whoever holds the private key: the display
// name of the user's own certificate (the one whose key pair is in the key
// folder, see OwnCertificate), with the name the setting "OwnerName" holds
// preferred among several. A missing or wrong setting is corrected in
// `config` (which saves it), so a lost or damaged settings file never turns
// the user into an ordinary contact. The own certificate is also kept among
// the earlier own certificates.
//
// When no key of the key folder matches (the key file is missing, cannot be
// read or is damaged for now), the certificates of the store that are kept
// among the own certificates still mark the owner: the setting only chooses
// among them (else the newest) and is not rewritten, so the owner can neither
// be removed as a contact nor lose the way back through a key backup. Empty
// when no certificate of the store is the user's.
[[nodiscard]] std::u16string repairOwnerName(XmlConfig& config);

// The owner's certificate as repairOwnerName finds it, without touching the
// settings; none when no certificate of the store is the user's.
[[nodiscard]] CertRef findOwnerCertificate(const std::u16string& preferredName);

// True when `certificate` is one of the user's own: its key pair is in the
// key folder, or it is kept among the own certificates.
[[nodiscard]] bool isOwnCertificate(const CertRef& certificate);

} // namespace PxaUtils
