#pragma once

#include <QCoreApplication>
#include <QString>

namespace PxaUtils {
struct SignatureOutcome;
}

// What the window tells the user about a package's sender: one sentence per
// signature state with the signing time in the locale's form, then each
// warning as a sentence of its own, in the user's language. The signer's name
// comes from a certificate made elsewhere, so every text built here is shown
// as plain text.
class SignatureText {
    Q_DECLARE_TR_FUNCTIONS(SignatureText)

public:
    [[nodiscard]] static QString of(const PxaUtils::SignatureOutcome& outcome);
    // The signing time in the locale's short form; empty when there is none.
    [[nodiscard]] static QString signingDate(const PxaUtils::SignatureOutcome& outcome);
    // True for an outcome that warns: a contact's name with another key, or
    // any warning sentence.
    [[nodiscard]] static bool isWarning(const PxaUtils::SignatureOutcome& outcome);
    // The note after a creation that asked for a signature but could not
    // sign (the own key was not at hand): the package was made unsigned.
    [[nodiscard]] static QString madeUnsigned();
};
