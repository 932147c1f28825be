/*
 * Turns a signature outcome into the sentence shown to the user. Each state has its own text, and
 * only a contact's name used with a different key counts as a warning.
 */
#include "SignatureText.h"

#include "package/PackageSignature.h"

QString SignatureText::of(const PxaUtils::SignatureOutcome& outcome)
{
    const QString name = QString::fromStdU16String(outcome.signerName);
    const QString fingerprint = QString::fromStdU16String(outcome.fingerprint);
    switch (outcome.state) {
    case PxaUtils::SignatureState::SignedByContact:
        return tr("Signed by %1.").arg(name);
    case PxaUtils::SignatureState::SignedByStranger:
        // Both values go in through one arg() call, which replaces the markers in a single pass.
        // With chained calls, a signer name containing "%2" would have the fingerprint inserted
        // into it.
        return tr("Signed by %1, who is not among your contacts (fingerprint %2).").arg(name, fingerprint);
    case PxaUtils::SignatureState::SignedWithOtherKey:
        return tr("Warning: signed in the name of your contact %1, but the sender's key is not the one stored for "
                  "that contact (fingerprint %2). Someone else may have made this package.")
            .arg(name, fingerprint);
    case PxaUtils::SignatureState::NotYetChecked:
        return tr("Signed by %1 (fingerprint %2), not yet checked against the content.").arg(name, fingerprint);
    case PxaUtils::SignatureState::NotSigned:
        break;
    }
    // Reached through the break for NotSigned, and also by a value outside the listed states.
    return tr("This package is not signed: its sender cannot be confirmed.");
}

bool SignatureText::isWarning(const PxaUtils::SignatureOutcome& outcome)
{
    return outcome.state == PxaUtils::SignatureState::SignedWithOtherKey;
}

QString SignatureText::madeUnsigned()
{
    return tr("The package is not signed: your key was not at hand to sign it.");
}
