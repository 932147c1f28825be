#include "MainWindow.h"
#include "platform/ActivationToken.h"

#include "PackageWorkflow.h"
#include "EncryptButton.h"
#include "UserPrompts.h"
#include "contactlist/ContactPanel.h"
#include "contactlist/ContactCommands.h"
#include "contactlist/PxaListWidget.h"
#include "files/FilePaths.h"
#include "identity/CertificateRenewal.h"
#include "identity/OwnIdentity.h"
#include "identity/OwnKeyActions.h"
#include "platform/InstallerLock.h"
#include "WindowTray.h"
#include "ui_MainWindow.h"

#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"
#include "contacts/OwnerName.h"
#include "contacts/XmlConfig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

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
    tray->setSettings(settings.get());
    const PxaUtils::ErrorInfo settingsResult = settings->load(settingsPath.toStdU16String());
    const bool settingsOpened = settingsResult.ok() && settings->hasRoot();
    if (settingsOpened) {
        if (settingsExisted)
            ::loadOptions(settings.get(), &options, this);
        panel->setSettings(settings.get());
    } else if (settingsResult.ok()) {
        // A settings file that does not parse, or is no plain file (a FIFO,
        // a folder), is left alone: the window runs on the default settings.
        UserPrompts::show(this, QMessageBox::Warning, QLatin1String(AppConstants::ProductName),
                          tr("The settings file %1 cannot be read (%2). Parcelix starts with its default settings, "
                             "and changes to them cannot be saved.")
                              .arg(QDir::toNativeSeparators(settingsPath),
                                   QString::fromStdU16String(settingsResult.text())),
                          QMessageBox::Ok, Qt::PlainText);
    }

    contactList = std::make_unique<PxaUtils::ContactList>();
    const QString contactsPath = AppConstants::contactsFilePath();
    bool listOpened = true;
    if (!QFileInfo::exists(contactsPath) && !unsavedContactList) {
        const OwnIdentity::FirstRunResult firstRun =
            OwnIdentity::runFirstRun(this, *contactList, settingsOpened ? settings.get() : nullptr, contactsPath);
        if (firstRun == OwnIdentity::FirstRunResult::Cancelled) {
            abandoned = true;
            return;
        }
        listOpened = firstRun != OwnIdentity::FirstRunResult::ListNotLoaded;
        if (firstRun == OwnIdentity::FirstRunResult::Created)
            QTimer::singleShot(0, ownKeyActions, &OwnKeyActions::offerBackup); // once the window is up
    } else {
        // Once the window is up.
        QTimer::singleShot(0, ownKeyActions, [this] { ownKeyActions->offerProtection(settings.get()); });
        QTimer::singleShot(0, renewal, &CertificateRenewal::offerIfDue);
    }
    if (listOpened) {
        PxaUtils::ErrorInfo result;
        records.clear();
        result = unsavedContactList ? contactList->loadText(records, contactsPath.toStdU16String(), *unsavedContactList)
                                    : contactList->load(records, contactsPath.toStdU16String());
        unsavedContactList.reset();
        listOpened = result.ok();
    }
    if (listOpened) {
        panel->setContactList(contactList.get());
        fillLists();
        watchData();
    }
    // The engine exists even without the user's own contact (or without a
    // contact list): opening a package then reports that the user is not
    // among its recipients.
    createWorkflow();
}

// Needs settings to exist, even if loading them failed. ownRecord has to be looked up again
// whenever records is refilled: refreshContacts points it at an element of that vector, which a
// refill would leave dangling.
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
    connect(workflow, &PackageWorkflow::aboutToAsk, tray, &WindowTray::bringBack);
    connect(workflow, &PackageWorkflow::status, this, &MainWindow::setStatus);
}

void MainWindow::handleCommandLine(const QStringList& arguments)
{
    commandLine = CommandLine::parse(arguments);
    if (commandLine.autostart && !options.doNotMinimizeToTray) {
        if (tray->icon()) {
            const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
            const QRect frame = frameGeometry();
            tray->hideWindow(area.center().x() - frame.width() / 2, area.center().y() - frame.height() / 2);
        } else {
            // Without a tray the window cannot hide there: it starts minimised.
            setWindowState(windowState() | Qt::WindowMinimized);
        }
    }
    if (!commandLine.filesToEncrypt.isEmpty()) {
        // Gathered once the window is up, as if they had been dropped on it.
        const QStringList paths = FilePaths::fromLocalNames(commandLine.filesToEncrypt);
        QMetaObject::invokeMethod(workflow, [this, paths] { workflow->addPaths(paths); }, Qt::QueuedConnection);
    }
    // A contact key file alone is imported and needs no window.
    if (commandLine.hasFile && !openNamedFile(commandLine.filePath))
        abandoned = true;
}

bool MainWindow::openNamedFile(const QString& path)
{
    const QFileInfo file(path);
    const QString suffix = file.suffix().toLower();
    if (suffix == QLatin1String(AppConstants::PackageSuffix)) {
        on_PackageDropped(QDir::toNativeSeparators(file.absoluteFilePath()));
        return true;
    }
    if (suffix == QLatin1String(AppConstants::ContactKeySuffix))
        (void)importKeyFile(file.absoluteFilePath(), contactsList(), contactList.get());
    return false;
}

bool MainWindow::readyToOpen() const
{
    // Another program can hand a package over at any time (a file manager, a
    // mail program): it waits while files are chosen for a new package
    // rather than taking their place.
    const bool filesChosen = side == Side::Encrypt && workflow->hasFiles();
    return !filesChosen && !workflow->isRunning() && ui->dropBoxLabel->isEnabled()
        && !QApplication::activeModalWidget();
}

void MainWindow::bringToFront(const QString& activationToken)
{
    // Hidden in the tray: back where it was first.
    tray->bringBack();
    ActivationToken::bringForward(this, activationToken);
}

bool MainWindow::readyForFiles() const
{
    return side == Side::Encrypt && encryptButton->mode() == EncryptButtonMode::Encrypt && !workflow->isRunning()
        && ui->dropBoxLabel->isEnabled() && !QApplication::activeModalWidget();
}

void MainWindow::addFilesToEncrypt(const QStringList& paths)
{
    bringToFront(QString());
    workflow->addPaths(FilePaths::fromLocalNames(paths));
}
