#pragma once

#include <string>

namespace PxaUtils {

class XmlConfig;

// The owner's contact name, found from the user's data rather than trusted
// from the settings: the display name of the user's own certificate (the one
// whose key pair is in the key folder, see OwnCertificate), with the name the
// setting "OwnerName" holds preferred among several. A missing or wrong
// setting is corrected in `config` (which saves it), so a lost or damaged
// settings file never turns the user into an ordinary contact. The own
// certificate is also kept among the earlier own certificates. Empty when no
// certificate of the store has its key pair in the key folder; the setting is
// then left as it is.
[[nodiscard]] std::u16string repairOwnerName(XmlConfig& config);

} // namespace PxaUtils
