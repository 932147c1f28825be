#include "CrashReports.h"

#include "AppConstants.h"
#include "UserPrompts.h"
#include "platform/CrashReporter.h"
#include "platform/MapiMail.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace CrashReports {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("CrashReports", text);
}

QString reportFolder()
{
    return AppConstants::dataFolderPath() + QStringLiteral("CrashReports");
}

// Hands the reports and the files they list to the mail program, addressed
// to the support address with the crash report subject. False when no mail
// program could take them.
bool sendByMail(QWidget* window, const QStringList& reportPaths, const QStringList& attachments)
{
    MapiMail mail(0, static_cast<uintptr_t>(window->winId()), 9);
    if (!mail.loadMapi())
        return false;
    mail.setSubject(QLatin1String(AppConstants::CrashReportSubject));
    mail.setBody(tr("The crash report of %1 %2 is attached.")
                     .arg(AppConstants::productName(), QLatin1String(AppConstants::Version)));
    mail.addRecipient(tr("%1 Support").arg(AppConstants::productName()), QLatin1String(AppConstants::SupportAddress));
    for (const QString& report : reportPaths)
        mail.addAttachment(report, QFileInfo(report).fileName());
    for (const QString& file : attachments) {
        const QString path = QDir::fromNativeSeparators(file);
        if (QFileInfo(path).isFile())
            mail.addAttachment(path, QFileInfo(path).fileName());
    }
    return mail.send() == MapiMail::Success;
}

} // namespace

void install()
{
    CrashReporter::InstallInfo info;
    info.appName = AppConstants::productName();
    info.appVersion = QLatin1String(AppConstants::Version);
    info.emailTo = QLatin1String(AppConstants::SupportAddress);
    info.emailSubject = QLatin1String(AppConstants::CrashReportSubject);
    info.uploadUrl = QLatin1String(AppConstants::CrashUploadAddress);
    // The application object does not exist yet: take the executable's path
    // from the process itself.
    info.iconPath = QDir::toNativeSeparators(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))) + QStringLiteral(",0");
    info.reportFolder = reportFolder();
    if (CrashReporter::install(info) != 0)
        return;
    CrashReporter::addFile(QDir::toNativeSeparators(AppConstants::settingsFilePath()), QString(), QString(),
                           CrashReporter::AllowMissingFile);
}

void offerWaiting(QWidget* window)
{
    const QString folder = reportFolder();
    CrashReporter::removeOfferedOlderThan(folder, 30);
    const QStringList reports = CrashReporter::waitingReports(folder);
    if (reports.isEmpty())
        return;
    const QMessageBox::StandardButton answer = UserPrompts::show(
        window, QMessageBox::Question, AppConstants::productName(),
        tr("Parcelix closed unexpectedly the last time it ran, and a crash report was saved.\n\n"
           "Do you want to send it to the Parcelix support team by e-mail? The report holds the program's "
           "version, the cause of the crash and the names of the program functions that were running; "
           "your settings file is attached to it. You can look at everything in your mail program before "
           "it is sent."),
        QMessageBox::Yes | QMessageBox::No, Qt::PlainText);
    if (answer != QMessageBox::Yes) {
        for (const QString& report : reports)
            CrashReporter::discard(report);
        return;
    }
    // Every waiting report goes in the one mail. Each is renamed before the
    // mail program starts, which reads its attachments only later; offered
    // reports stay on disk for it.
    QStringList offered;
    QStringList attachments;
    for (const QString& report : reports) {
        const QString path = CrashReporter::markOffered(report);
        if (path.isEmpty())
            continue;
        offered << path;
        for (const QString& file : CrashReporter::attachmentsOf(path)) {
            if (!attachments.contains(file))
                attachments << file;
        }
    }
    const bool sent = !offered.isEmpty() && sendByMail(window, offered, attachments);
    if (!sent)
        UserPrompts::show(window, QMessageBox::Information, AppConstants::productName(),
                          tr("No mail program could be started. The crash report is kept in the folder:\n%1")
                              .arg(QDir::toNativeSeparators(folder)),
                          QMessageBox::Ok, Qt::PlainText);
}

} // namespace CrashReports
