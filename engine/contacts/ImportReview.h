#pragma once

// What an import must refuse, tell or ask before a certificate becomes a
// contact, decided once for the program and the command line: a key too weak
// to use, a weak key, a certificate outside its validity period, a name that
// hides characters or looks like a contact's name already there.

#include "certstore/CertRef.h"
#include "contacts/ContactNameRules.h"

#include <cstdint>
#include <string>

namespace PxaUtils {

struct ImportReview {
    // Not empty: the certificate cannot become a contact (the sentence why).
    std::string refusal;
    // Above 0: the key has this many bits, which is weak; the user must agree.
    int weakKeyBits = 0;
    // Not empty: the certificate is expired or not valid yet (the sentence);
    // the user must agree.
    std::string validity;
    // Not empty: the name of a certificate already stored that the new
    // name looks like; the user must agree.
    std::u16string lookAlike;

    [[nodiscard]] bool refused() const { return !refusal.empty(); }
};

// Reviews `cert` for an import at `now` (Unix time) against the names of the
// certificates in the store. The checks of checkKeyFileCertificate come
// first; an exact duplicate is left to findDuplicate.
[[nodiscard]] ImportReview reviewImport(const CertRef& cert, int64_t now);

// The sentences for the questions and messages (English; the window has its
// own translations).
[[nodiscard]] std::string weakKeyText(int bits);
[[nodiscard]] std::string tooWeakKeyText(int bits);
// "NAME" looks like the existing "OTHER": with the code points that differ.
[[nodiscard]] std::string lookAlikeText(const std::u16string& name, const std::u16string& existing);

} // namespace PxaUtils
