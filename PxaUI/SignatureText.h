#pragma once

#include <QCoreApplication>
#include <QString>

namespace PxaUtils {
struct SignatureOutcome;
}

// What the window tells the user about a package's sender: one sentence per
// signature state, in the user's language. The signer's name comes from a
// certificate made elsewhere, so every text built here is shown as plain text.
class SignatureText {
    Q_DECLARE_TR_FUNCTIONS(SignatureText)

public:
    [[nodiscard]] static QString of(const PxaUtils::SignatureOutcome& outcome);
    // True for the outcome that warns: a contact's name with another key.
    [[nodiscard]] static bool isWarning(const PxaUtils::SignatureOutcome& outcome);
    // The note after a creation that asked for a signature but could not
    // sign (the own key was not at hand): the package was made unsigned.
    [[nodiscard]] static QString madeUnsigned();
};
