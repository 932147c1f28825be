#pragma once

// How a script names a recipient: by contact name, by the SHA-256 fingerprint
// of the contact's certificate (or a long enough prefix of it), or by the
// contact's e-mail address. Recipients files hold such names one per line.

#include "contacts/ContactRecord.h"

#include <string>
#include <vector>

namespace PxaCli {

// Shortest fingerprint prefix accepted: 16 hex digits (64 bits) leave no
// room for someone to make a key whose fingerprint starts the same way.
constexpr size_t MinimumFingerprintPrefix = 16;

// The contacts `wanted` names, tried in this order: a contact whose name is
// exactly `wanted` (alone, whatever else matches); contacts whose fingerprint
// starts with `wanted` read as hex digits (any case, ':' and blanks ignored,
// at least MinimumFingerprintPrefix digits); contacts whose e-mail address
// equals `wanted` ignoring letter case. Empty when nothing matches; more than
// one when the name is ambiguous.
[[nodiscard]] std::vector<const PxaUtils::ContactRecord*> findRecipients(
    const std::vector<PxaUtils::ContactRecord>& records, const std::string& wanted);

// `wanted` as fingerprint digits (lower case, separators dropped); empty when
// it is not one (other characters, too few or too many digits).
[[nodiscard]] std::string fingerprintDigits(const std::string& wanted);

// The names of a recipients file: one per line, white space around it
// trimmed, empty lines and lines starting with '#' left out.
[[nodiscard]] std::vector<std::string> recipientsFileNames(const std::string& text);

} // namespace PxaCli
