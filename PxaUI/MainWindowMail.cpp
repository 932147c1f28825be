#include "MainWindow.h"

#include "contactlist/CertificateConcerns.h"
#include "contactlist/ContactItemData.h"
#include "contacts/ContactRecord.h"
#include "contactlist/PxaListWidget.h"
#include "platform/ChildProcess.h"
#include "platform/MapiMail.h"
#include "platform/ShellServices.h"
#include "platform/SystemInfo.h"
#include "PackageWorkflow.h"
#include "UserPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrl>

// Mail, help and the product's web pages.

namespace {

QString fromEngine(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// The mail component's flags: the mail program may ask the user to log on and
// shows its compose window with everything filled in.
constexpr uint32_t MailFlags = 9;

} // namespace

bool MainWindow::emailPackage()
{
    MapiMail mail(0, static_cast<uintptr_t>(winId()), MailFlags);
    if (!mail.loadMapi())
        return false;
    QStringList leftOut;
    const PxaListWidget* recipients = recipientsList();
    for (int row = 0; row < recipients->count(); ++row) {
        const ContactItemData data = itemData(recipients->item(row));
        if (!data.record)
            continue;
        const QString address = fromEngine(data.record->email());
        if (!mail.addRecipient(fromEngine(data.record->firstName()) + QLatin1Char(' ')
                                   + fromEngine(data.record->lastName()),
                               address))
            leftOut << (address.isEmpty() ? CertificateConcerns::shownName(data.record->name())
                                          : CertificateConcerns::shownName(data.record->name()) + QStringLiteral(" <") + address
                                                + QLatin1Char('>'));
    }
    const QString packagePath = workflow->packagePath();
    const QString fileName = QFileInfo(packagePath).fileName();
    mail.setSubject(tr("Emailing: ") + fileName);
    mail.setBody(QStringLiteral(" "));
    mail.addAttachment(QDir::toNativeSeparators(packagePath), fileName);
    if (mail.send() != MapiMail::Success)
        return false;
    if (!leftOut.isEmpty())
        UserPrompts::show(this, QMessageBox::Information, QLatin1String(AppConstants::ProductName),
                          tr("These recipients were left out of the mail because their e-mail address is missing "
                             "or not valid; add them in your mail program:\n%1")
                              .arg(leftOut.join(QLatin1Char('\n'))),
                          QMessageBox::Ok, Qt::PlainText);
    return true;
}

void MainWindow::on_EMailKey()
{
    // Without the user's own contact there is no key to send.
    if (!ownRecord)
        return;
    // The name is the user's own; a '/' in it must not turn the file name
    // into a folder path.
    QString fileName = fromEngine(ownRecord->name());
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    // A contact named "A/B" gives the file name "A_B" plus the key suffix, directly in the
    // temporary folder.
    const QString keyPath = QDir::toNativeSeparators(QDir::temp().absolutePath() + QLatin1Char('/') + fileName
                                                     + QLatin1Char('.') + QLatin1String(AppConstants::ContactKeySuffix));
    if (!ownRecord->writeKeyFile(keyPath.toStdU16String())) {
        UserPrompts::show(this, QMessageBox::Critical, QLatin1String(AppConstants::ProductName),
                          tr("An error occurred during sending contact key file."));
        return;
    }
    MapiMail mail(0, static_cast<uintptr_t>(winId()), MailFlags);
    if (!mail.loadMapi())
        return;
    // For Ann Lee this reads "Emailing: Ann Lee Key File."; the space before "Key" is part of the
    // translated text, so a translation has to keep it.
    mail.setSubject(tr("Emailing: ") + fromEngine(ownRecord->firstName()) + QLatin1Char(' ')
                    + fromEngine(ownRecord->lastName()) + tr(" Key File."));
    mail.setBody(QStringLiteral(" "));
    mail.addAttachment(keyPath, QFileInfo(keyPath).fileName());
    // The key file stays in the temporary folder for the mail program.
    (void)mail.send();
}

void MainWindow::on_Help()
{
    // The manual sits beside the program, or in the install prefix's share folder.
    const QString programFolder = QCoreApplication::applicationDirPath();
    QString path = programFolder + QLatin1Char('/') + QLatin1String(AppConstants::HelpFileName);
    const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../share/parcelix/")
                                              + QLatin1String(AppConstants::HelpFileName));
    // The copy beside the program wins. For a program in /usr/bin the other place is
    // /usr/share/parcelix. If neither copy exists, the path beside the program is still the one
    // opened.
    if (!QFileInfo::exists(path) && QFileInfo::exists(installed))
        path = installed;
    ShellServices::openDocument(QDir::toNativeSeparators(path));
}

void MainWindow::on_CheckForUpdates()
{
    const QString url = SystemInfo::updateAddress(QLatin1String(AppConstants::HomeAddress),
                                                  SystemInfo::osArchitecture(QSysInfo::currentCpuArchitecture()),
                                                  SystemInfo::osVersion(QSysInfo::kernelVersion()),
                                                  QLatin1String(AppConstants::Version));
    ChildProcess::openUrl(QUrl(url));
}

void MainWindow::on_GetFeedback()
{
    ChildProcess::openUrl(QUrl(QLatin1String(AppConstants::HomeAddress) + QStringLiteral("/files/support.html")));
}
