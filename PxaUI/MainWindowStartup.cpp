#include "MainWindow.h"

#include "identity/OwnIdentity.h"
#include "UserPrompts.h"
#include "contactlist/ContactActionMan.h"
#include "contactlist/ContactCommands.h"
#include "contacts/ContactList.h"
#include "contacts/ContactRepair.h"
#include "contacts/DataFolder.h"
#include "contacts/ContactRecord.h"
#include "contacts/OwnerName.h"
#include "contactlist/PxaListWidget.h"
#include "contactlist/RecipientActionMan.h"
#include "contacts/XmlConfig.h"
#include "certstore/CertStore.h"
#include "PackageWorkflow.h"
#include "files/FilePaths.h"
#include "platform/CrashReporter.h"
#include "platform/InstallerLock.h"
#include "platform/MapiMail.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

QString productName()
{
    return QLatin1String(AppConstants::ProductName);
}

QString crashReportFolder()
{
    return AppConstants::dataFolderPath() + QStringLiteral("CrashReports");
}

} // namespace

void MainWindow::installCrashReporter()
{
    CrashReporter::InstallInfo info;
    info.appName = productName();
    info.appVersion = QLatin1String(AppConstants::Version);
    info.emailTo = QLatin1String(AppConstants::SupportAddress);
    info.emailSubject = QLatin1String(AppConstants::CrashReportSubject);
    info.uploadUrl = QLatin1String(AppConstants::CrashUploadAddress);
    // The application object does not exist yet: take the executable's path
    // from the process itself.
    info.iconPath = QDir::toNativeSeparators(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))) + QStringLiteral(",0");
    info.reportFolder = crashReportFolder();
    if (CrashReporter::install(info) != 0)
        return;
    CrashReporter::addFile(QDir::toNativeSeparators(AppConstants::settingsFilePath()), QString(), QString(),
                           CrashReporter::AllowMissingFile);
}

void MainWindow::offerWaitingCrashReport()
{
    const QString folder = crashReportFolder();
    CrashReporter::removeOfferedOlderThan(folder, 30);
    const QStringList reports = CrashReporter::waitingReports(folder);
    if (reports.isEmpty())
        return;
    const QMessageBox::StandardButton answer = UserPrompts::show(
        this, QMessageBox::Question, productName(),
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
    const bool sent = !offered.isEmpty() && sendCrashReportByMail(offered, attachments);
    if (!sent)
        UserPrompts::show(this, QMessageBox::Information, productName(),
                          tr("No mail program could be started. The crash report is kept in the folder:\n%1")
                              .arg(QDir::toNativeSeparators(folder)),
                          QMessageBox::Ok, Qt::PlainText);
}

MainWindow::CommandLineInfo MainWindow::parseCommandLine(const QStringList& arguments)
{
    CommandLineInfo info;
    QStringList words = arguments.mid(1);
    // "--" says that every later word names a file, even one like an option.
    const qsizetype end = words.indexOf(QLatin1String("--"));
    if (end >= 0)
        words.removeAt(end);
    if (words.isEmpty())
        return info;
    if (words.size() == 1) {
        const QString& argument = words.first();
        info.autostart = end < 0 && argument.toLower() == QLatin1String(AppConstants::AutostartSwitch);
        if (info.autostart)
            return info;
        const QFileInfo file(argument);
        const QString suffix = file.suffix().toLower();
        if (file.isFile()
            && (suffix == QLatin1String(AppConstants::PackageSuffix)
                || suffix == QLatin1String(AppConstants::ContactKeySuffix))) {
            info.hasFile = true;
            info.filePath = argument;
            return info;
        }
    }
    // Anything else names files and folders for a new package, as a file
    // manager passes its selection; names that do not exist are left out.
    for (const QString& word : std::as_const(words)) {
        const QFileInfo item(word);
        if (item.exists())
            info.filesToEncrypt.append(item.absoluteFilePath());
    }
    return info;
}

void MainWindow::reportRepair(const PxaUtils::RepairReport& report)
{
    QStringList lines;
    for (const std::u16string& name : report.relisted)
        lines << tr("The certificate store's index had lost the certificate of \"%1\", which is listed in the store again.")
                     .arg(QString::fromStdU16String(name));
    for (const std::u16string& name : report.listedAgain)
        lines << tr("The contact \"%1\" was missing from the contact list and is listed again.")
                     .arg(QString::fromStdU16String(name));
    for (const std::u16string& name : report.dropped)
        lines << tr("The contact list entry \"%1\" had no certificate any more and was taken out of the list.")
                     .arg(QString::fromStdU16String(name));
    for (const std::u16string& file : report.quarantined)
        lines << tr("A certificate whose name cannot be shown was moved out of the certificate store to %1.")
                     .arg(QDir::toNativeSeparators(QString::fromStdU16String(file)));
    if (!report.listMovedTo.empty())
        lines << tr("The certificate store holds none of the contact list's certificates; the list was moved to %1.")
                     .arg(QDir::toNativeSeparators(QString::fromStdU16String(report.listMovedTo)));
    QStringList unreadable;
    for (const PxaUtils::CertStore::UnreadableCertificate& file : report.unreadable)
        unreadable << tr("The certificate file %1 cannot be read (%2). Its contact stays in the contact list and "
                         "is shown again once the file can be read.")
                          .arg(QDir::toNativeSeparators(QString::fromStdU16String(file.path)),
                               QString::fromStdString(file.reason));
    if (!unreadable.isEmpty())
        UserPrompts::show(this, QMessageBox::Warning, productName(), unreadable.join(QLatin1Char('\n')),
                          QMessageBox::Ok, Qt::PlainText);
    if (report.unsaved) {
        UserPrompts::show(this, QMessageBox::Warning, productName(),
                          tr("Parcelix found its contact list and its certificate store out of step, but its data "
                             "folder cannot be written (%1): the repair was not saved.")
                              .arg(QString::fromStdU16String(report.saveError.text())),
                          QMessageBox::Ok, Qt::PlainText);
        return;
    }
    if (lines.isEmpty())
        return;
    UserPrompts::show(this, QMessageBox::Information, productName(),
                      tr("Parcelix found its contact list and its certificate store out of step and repaired them. "
                         "No certificate was deleted.\n\n")
                          + lines.join(QLatin1Char('\n')),
                      QMessageBox::Ok, Qt::PlainText);
}

bool MainWindow::checkStartup()
{
    PxaUtils::tightenDataFolder();
    const QString contactsPath = AppConstants::contactsFilePath();
    PxaUtils::RepairReport report;
    PxaUtils::ErrorInfo damage;
    const PxaUtils::DataCondition condition =
        PxaUtils::repairContactData(contactsPath.toStdU16String(), report, damage);
    reportRepair(report);
    if (condition != PxaUtils::DataCondition::Unreadable)
        return true;

    // Only data that cannot be read at all is put aside, and only when the
    // user asks for it: No (also Enter and Escape) ends the program and
    // changes nothing.
    const QString backup = QString::fromStdU16String(PxaUtils::newBackupFolderPath());
    UserPrompts::Message question;
    question.icon = QMessageBox::Critical;
    question.title = productName();
    question.text = tr("An error occurred during application startup. Do you want to reset all changes that were made?")
        + QStringLiteral("\n\n")
        + tr("Parcelix cannot read its contact list or its certificate store. Yes moves them and the settings into "
             "the folder %1 and starts again with your key kept; nothing is deleted.")
              .arg(QDir::toNativeSeparators(backup));
    question.textFormat = Qt::PlainText;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.defaultButton = QMessageBox::No;
    if (UserPrompts::current().message(this, question).standard != QMessageBox::Yes)
        return false;
    const PxaUtils::ErrorInfo moved = PxaUtils::moveDataAside(
        contactsPath.toStdU16String(), AppConstants::settingsFilePath().toStdU16String(), backup.toStdU16String());
    if (!moved.ok()) {
        UserPrompts::show(this, QMessageBox::Critical, productName(),
                          tr("Your data could not be moved to %1: %2")
                              .arg(QDir::toNativeSeparators(backup), QString::fromStdU16String(moved.text())),
                          QMessageBox::Ok, Qt::PlainText);
        return false;
    }
    return true;
}

void MainWindow::createInstallerMutexes()
{
    InstallerLock::holdLocalAndGlobal(QLatin1String(AppConstants::InstallerLockName));
}

void MainWindow::openData()
{
    const QString settingsPath = AppConstants::settingsFilePath();
    const bool settingsExisted = QFileInfo::exists(settingsPath);
    if (!settingsExisted) {
        QFile empty(settingsPath);
        if (empty.open(QIODevice::WriteOnly))
            empty.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    settings = std::make_unique<PxaUtils::XmlConfig>();
    const PxaUtils::ErrorInfo settingsResult = settings->load(settingsPath.toStdU16String());
    const bool settingsOpened = settingsResult.ok() && settings->hasRoot();
    if (settingsOpened) {
        if (settingsExisted)
            ::loadOptions(settings.get(), &options, this);
        contactActions->setSettings(settings.get());
        recipientActions->setSettings(settings.get());
    }

    contactList = std::make_unique<PxaUtils::ContactList>();
    const QString contactsPath = AppConstants::contactsFilePath();
    bool listOpened = true;
    if (!QFileInfo::exists(contactsPath)) {
        const OwnIdentity::FirstRunResult firstRun =
            OwnIdentity::runFirstRun(this, *contactList, settingsOpened ? settings.get() : nullptr, contactsPath);
        if (firstRun == OwnIdentity::FirstRunResult::Cancelled) {
            abandoned = true;
            return;
        }
        listOpened = firstRun != OwnIdentity::FirstRunResult::ListNotLoaded;
        if (firstRun == OwnIdentity::FirstRunResult::Created)
            QTimer::singleShot(0, this, &MainWindow::offerKeyBackup); // once the window is up
    } else {
        QTimer::singleShot(0, this, &MainWindow::offerKeyProtection); // once the window is up
        QTimer::singleShot(0, this, &MainWindow::offerRenewalIfDue);
    }
    if (listOpened) {
        PxaUtils::ErrorInfo result;
        records.clear();
        contactList->load(records, contactsPath.toStdU16String(), result);
        listOpened = result.ok();
    }
    if (listOpened) {
        contactActions->setContactList(contactList.get());
        recipientActions->setContactList(contactList.get());
        fillLists();
        watchData();
    }
    // The engine exists even without the user's own contact (or without a
    // contact list): opening a package then reports that the user is not
    // among its recipients.
    createWorkflow();
}

void MainWindow::fillLists()
{
    // The owner is whoever holds the private key; a lost or wrong
    // "OwnerName" is corrected here.
    const QString ownerName = QString::fromStdU16String(PxaUtils::repairOwnerName(*settings));
    ownRecord = OwnIdentity::fillContactList(contactsList(), records, ownerName);
}

void MainWindow::createWorkflow()
{
    static const PxaUtils::ContactRecord noOwner;
    workflow = new PackageWorkflow(this, ownRecord ? *ownRecord : noOwner);
    connect(workflow, &PackageWorkflow::filesAdded, this, &MainWindow::on_FilesAdded);
    connect(workflow, &PackageWorkflow::progress, this, &MainWindow::on_Progress);
    connect(workflow, &PackageWorkflow::finished, this, &MainWindow::on_WorkFinished);
    connect(workflow, &PackageWorkflow::aboutToAsk, this, &MainWindow::bringBackFromTray);
    connect(workflow, &PackageWorkflow::status, this, &MainWindow::setStatus);
}

void MainWindow::handleCommandLine(const QStringList& arguments)
{
    commandLine = parseCommandLine(arguments);
    if (commandLine.autostart && !options.doNotMinimizeToTray) {
        if (trayIcon) {
            const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
            const QRect frame = frameGeometry();
            hideToTray(area.center().x() - frame.width() / 2, area.center().y() - frame.height() / 2);
        } else {
            // Without a tray the window cannot hide there: it starts minimised.
            setWindowState(windowState() | Qt::WindowMinimized);
        }
    }
    if (!commandLine.filesToEncrypt.isEmpty()) {
        // Gathered once the window is up, as if they had been dropped on it.
        QStringList paths;
        for (const QString& name : std::as_const(commandLine.filesToEncrypt))
            paths.append(FilePaths::fromLocalName(name));
        QMetaObject::invokeMethod(workflow, [this, paths] { workflow->addPaths(paths); }, Qt::QueuedConnection);
    }
    if (commandLine.hasFile) {
        const QFileInfo file(commandLine.filePath);
        const QString suffix = file.suffix().toLower();
        if (suffix == QLatin1String(AppConstants::PackageSuffix)) {
            on_PackageDropped(QDir::toNativeSeparators(file.absoluteFilePath()));
        } else if (suffix == QLatin1String(AppConstants::ContactKeySuffix)) {
            (void)importKeyFile(file.absoluteFilePath(), contactsList(), contactList.get());
            abandoned = true;
        }
    }
}

bool MainWindow::readyForFiles() const
{
    return side == Side::Encrypt && buttonMode == EncryptButtonMode::Encrypt && !workflow->isRunning()
        && ui->dropBoxLabel->isEnabled() && !QApplication::activeModalWidget();
}

void MainWindow::addFilesToEncrypt(const QStringList& paths)
{
    // Hidden in the tray, or minimised where the desktop has no tray.
    if (isHidden() && trayIcon)
        on_Restore();
    else if (isHidden() || isMinimized())
        showNormal();
    raise();
    activateWindow();
    QStringList enginePaths;
    for (const QString& path : paths)
        enginePaths.append(FilePaths::fromLocalName(path));
    workflow->addPaths(enginePaths);
}

bool MainWindow::sendCrashReportByMail(const QStringList& reportPaths, const QStringList& attachments)
{
    MapiMail mail(0, static_cast<uintptr_t>(winId()), 9);
    if (!mail.loadMapi())
        return false;
    mail.setSubject(QLatin1String(AppConstants::CrashReportSubject));
    mail.setBody(tr("The crash report of %1 %2 is attached.")
                     .arg(productName(), QLatin1String(AppConstants::Version)));
    mail.addRecipient(tr("%1 Support").arg(productName()), QLatin1String(AppConstants::SupportAddress));
    for (const QString& report : reportPaths)
        mail.addAttachment(report, QFileInfo(report).fileName());
    for (const QString& file : attachments) {
        const QString path = QDir::fromNativeSeparators(file);
        if (QFileInfo(path).isFile())
            mail.addAttachment(path, QFileInfo(path).fileName());
    }
    return mail.send() == MapiMail::Success;
}
