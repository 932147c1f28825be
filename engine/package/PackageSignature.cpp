/*
 * Turns the state of a checked signature into one English sentence for the user, with the signer's
 * name filled in and, when the certificate is not the one stored for a contact, its fingerprint
 * too.
 */
#include "package/PackageSignature.h"

namespace PxaUtils {

std::u16string SignatureOutcome::text() const
{
    switch (state) {
    case SignatureState::NotSigned:
        return u"This package is not signed: its sender cannot be confirmed.";
    case SignatureState::SignedByContact:
        return u"Signed by " + signerName + u".";
    case SignatureState::SignedByStranger:
        return u"Signed by " + signerName + u", who is not among your contacts (fingerprint " + fingerprint + u").";
    case SignatureState::SignedWithOtherKey:
        return u"Signed in the name of your contact " + signerName
            + u", but with a key that is not the one stored for that contact (fingerprint " + fingerprint + u").";
    case SignatureState::NotYetChecked:
        return u"Signed by " + signerName + u" (not yet checked against the content).";
    }
    // Reached only by a value outside the enumeration, since each named state returns above.
    return std::u16string();
}

} // namespace PxaUtils
