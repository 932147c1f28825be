#include "CompletionNotice.h"

#include "AppConstants.h"
#include "SignatureText.h"
#include "UserPrompts.h"
#include "WindowTray.h"

#include "package/PackageSignature.h"

#include <QDir>
#include <QWidget>

CompletionNotice::Choice CompletionNotice::show(QWidget* window, WindowTray& tray, const Facts& facts)
{
    const bool success = facts.success;
    QString text = tr("The process of ") + (facts.encrypting ? tr("Encryption") : tr("Decryption"))
                   + tr(" has been completed ") + (success ? tr("Successfully.") : tr("Unsuccessfully."));
    const PxaUtils::SignatureOutcome* outcome = facts.signature;
    if (outcome)
        text += QStringLiteral("\n\n") + SignatureText::of(*outcome);
    else if (facts.madeUnsigned)
        text += QStringLiteral("\n\n") + SignatureText::madeUnsigned();
    const bool warning = outcome && SignatureText::isWarning(*outcome);
    const bool offerSender = outcome && outcome->state == PxaUtils::SignatureState::SignedByStranger;

    // Without a tray the window is never hidden, so the box is the notice.
    if (window->isVisible() || !tray.icon()) {
        UserPrompts::Message message;
        message.icon = !success ? QMessageBox::Critical : warning ? QMessageBox::Warning : QMessageBox::Information;
        message.title = AppConstants::productName();
        message.text = text;
        // The signer's name comes from the package.
        message.textFormat = Qt::PlainText;
        message.buttons = QMessageBox::Ok;
        if (success)
            message.customButtons.append({tr("Details"), QMessageBox::AcceptRole});
        if (offerSender)
            message.customButtons.append({tr("Add Sender to Contacts..."), QMessageBox::ActionRole});
        const UserPrompts::Answer answer = UserPrompts::current().message(window, message);
        if (success && answer.customIndex == 0)
            return Choice::ShowDetails;
        if (offerSender && answer.customIndex == 1)
            return Choice::AddSender;
        return Choice::None;
    }

    if (success)
        text += tr("\nClick for more details.");
    tray.showNotice(tr("Done!"), text,
                    !success  ? QSystemTrayIcon::Critical
                    : warning ? QSystemTrayIcon::Warning
                              : QSystemTrayIcon::Information,
                    success ? facts.detailsPath : QString());
    return Choice::None;
}

bool CompletionNotice::showNotMailed(QWidget* window, const QString& packagePath)
{
    UserPrompts::Message message;
    message.icon = QMessageBox::Warning;
    message.title = AppConstants::productName();
    message.text = tr("The package was created, but no mail program could be started to send it. "
                      "The package is here:\n%1")
                       .arg(QDir::toNativeSeparators(packagePath));
    message.textFormat = Qt::PlainText;
    message.buttons = QMessageBox::Ok;
    message.customButtons.append({tr("Details"), QMessageBox::AcceptRole});
    return UserPrompts::current().message(window, message).customIndex == 0;
}
