#pragma once

#include <QString>

#include <vector>

class QWidget;

namespace PxaUtils {
class ContactRecord;
}

// What the window hands to the user's mail program: a new package addressed
// to its recipients, and the user's own key file. The mail program shows the
// mail for the user to complete and send.
namespace MailHandOver {

// The package at `packagePath` as attachment, addressed to those of the
// recipients with a well-formed address (the user is told who was left out).
// False when no mail program could be started.
[[nodiscard]] bool sendPackage(QWidget* window, const QString& packagePath,
                               const std::vector<const PxaUtils::ContactRecord*>& recipients);

// The key file of the user's own contact, written to the temporary folder
// (where it stays for the mail program); tells the user when it could not
// be written.
void sendOwnKey(QWidget* window, const PxaUtils::ContactRecord& own);

} // namespace MailHandOver
