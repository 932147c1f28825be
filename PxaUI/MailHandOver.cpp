#include "MailHandOver.h"

#include "AppConstants.h"
#include "UserPrompts.h"
#include "contactlist/CertificateConcerns.h"
#include "platform/MapiMail.h"

#include "contacts/ContactRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace MailHandOver {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("MailHandOver", text);
}

QString fromEngine(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// The mail component's flags: the mail program may ask the user to log on and
// shows its compose window with everything filled in.
constexpr uint32_t MailFlags = 9;

} // namespace

bool sendPackage(QWidget* window, const QString& packagePath,
                 const std::vector<const PxaUtils::ContactRecord*>& recipients)
{
    MapiMail mail(0, static_cast<uintptr_t>(window->winId()), MailFlags);
    if (!mail.loadMapi())
        return false;
    QStringList leftOut;
    for (const PxaUtils::ContactRecord* record : recipients) {
        const QString address = fromEngine(record->email());
        if (!mail.addRecipient(fromEngine(record->firstName()) + QLatin1Char(' ') + fromEngine(record->lastName()),
                               address))
            leftOut << (address.isEmpty() ? CertificateConcerns::shownName(record->name())
                                          : CertificateConcerns::shownName(record->name()) + QStringLiteral(" <")
                                                + address + QLatin1Char('>'));
    }
    const QString fileName = QFileInfo(packagePath).fileName();
    mail.setSubject(tr("Emailing: ") + fileName);
    mail.setBody(QStringLiteral(" "));
    mail.addAttachment(QDir::toNativeSeparators(packagePath), fileName);
    if (mail.send() != MapiMail::Success)
        return false;
    if (!leftOut.isEmpty())
        UserPrompts::show(window, QMessageBox::Information, QLatin1String(AppConstants::ProductName),
                          tr("These recipients were left out of the mail because their e-mail address is missing "
                             "or not valid; add them in your mail program:\n%1")
                              .arg(leftOut.join(QLatin1Char('\n'))),
                          QMessageBox::Ok, Qt::PlainText);
    return true;
}

void sendOwnKey(QWidget* window, const PxaUtils::ContactRecord& own)
{
    // The name is the user's own; a '/' in it must not turn the file name
    // into a folder path.
    QString fileName = fromEngine(own.name());
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString keyPath = QDir::toNativeSeparators(QDir::temp().absolutePath() + QLatin1Char('/') + fileName
                                                     + QLatin1Char('.') + QLatin1String(AppConstants::ContactKeySuffix));
    if (!own.writeKeyFile(keyPath.toStdU16String()).ok()) {
        UserPrompts::show(window, QMessageBox::Critical, QLatin1String(AppConstants::ProductName),
                          tr("An error occurred during sending contact key file."));
        return;
    }
    MapiMail mail(0, static_cast<uintptr_t>(window->winId()), MailFlags);
    if (!mail.loadMapi())
        return;
    mail.setSubject(tr("Emailing: ") + fromEngine(own.firstName()) + QLatin1Char(' ') + fromEngine(own.lastName())
                    + tr(" Key File."));
    mail.setBody(QStringLiteral(" "));
    mail.addAttachment(keyPath, QFileInfo(keyPath).fileName());
    // The key file stays in the temporary folder for the mail program.
    (void)mail.send();
}

} // namespace MailHandOver
