#include "MainWindow.h"

#include "AboutDlg.h"
#include "Accessibility.h"
#include "EncryptButton.h"
#include "MailHandOver.h"
#include "PackageActionStates.h"
#include "PackagePropertiesDlg.h"
#include "PackageWorkflow.h"
#include "SenderLine.h"
#include "StartupCheck.h"
#include "UserPrompts.h"
#include "WebPages.h"
#include "WindowTray.h"
#include "contactlist/ContactActionMan.h"
#include "contactlist/ContactPanel.h"
#include "contactlist/PxaListWidget.h"
#include "files/FilePaths.h"
#include "identity/CertificateRenewal.h"
#include "identity/OwnIdentity.h"
#include "identity/OwnKeyActions.h"
#include "platform/Autostart.h"
#include "platform/TaskbarProgress.h"
#include "ui_MainWindow.h"

#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"
#include "contacts/XmlConfig.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* parent, const QStringList& arguments)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
    connect(ui->act_MW_edit_profile, &QAction::triggered, this, &MainWindow::on_EditYourProfile);
    connect(ui->act_MW_email_key, &QAction::triggered, this, &MainWindow::on_EMailKey);
    connect(ui->act_MW_options, &QAction::triggered, this, &MainWindow::on_Options);
    connect(ui->act_MW_close, &QAction::triggered, this, &QWidget::close);
    connect(ui->act_MW_create_package, &QAction::triggered, this, &MainWindow::on_NewPackage);
    connect(ui->act_MW_open_package, &QAction::triggered, this, &MainWindow::on_OpenPackage);
    connect(ui->act_MW_add_files, &QAction::triggered, this, &MainWindow::on_AddFiles);
    connect(ui->act_MW_view_files, &QAction::triggered, this, &MainWindow::on_ViewFiles);
    connect(ui->act_MW_close_package, &QAction::triggered, this, &MainWindow::on_ClosePackage);
    connect(ui->act_MW_help, &QAction::triggered, this, &WebPages::openManual);
    connect(ui->act_MW_check_updates, &QAction::triggered, this, &WebPages::openUpdateCheck);
    connect(ui->act_MW_give_feedback, &QAction::triggered, this, &WebPages::openSupport);
    connect(ui->act_MW_about, &QAction::triggered, this, &MainWindow::on_About);
    createOwnKeyActions();

    abandoned = !StartupCheck::run(this, unsavedContactList);
    if (!abandoned) {
        createInstallerMutexes();
        // The window may live on in the tray with no window shown.
        qApp->setQuitOnLastWindowClosed(false);
        // At the end of the desktop session the work stops without a question.
        connect(qApp, &QGuiApplication::commitDataRequest, this, [this] {
            sessionEnding = true;
            if (workflow && workflow->isRunning())
                workflow->stop();
        });
        setAcceptDrops(true);

        panel = std::make_unique<ContactPanel>(contactsList(), recipientsList(), ui->contactManButtonBox,
                                               ui->quickContactSearchBox);
        connect(ui->act_MW_new_contact, &QAction::triggered, panel->contactActions(),
                &ContactActionMan::add_new_contact);
        connect(recipientsList(), &PxaListWidget::on_event, this, &MainWindow::on_EncryptEnable, Qt::QueuedConnection);

        createWindowObjects();
        openData();
    }
    if (!abandoned) {
        connectWindowSignals();
        setSide(Side::Encrypt);
        encryptButton->setMode(EncryptButtonMode::Encrypt);
        // Keyboard and screen-reader use; Enter on the drop area adds files,
        // or shows them once some were added (what a drop or a double-click does).
        Accessibility::apply(this);
        Accessibility::setDropAreaAction(ui->dropBoxLabel, [this] {
            if (workflow->hasFiles())
                on_ViewFiles();
            else
                on_AddFiles();
        });
        handleCommandLine(arguments);
    }
}

MainWindow::~MainWindow()
{
    // The workflow is a child of the window; make sure its worker has ended
    // before the records it uses go away.
    delete workflow;
    workflow = nullptr;
    ui.reset();
    settings.reset();
    contactList.reset();
    panel.reset();
    encryptButton.reset();
    taskbarList.reset();
}

PxaListWidget* MainWindow::contactsList() const
{
    return ui->contactListWidget;
}

PxaListWidget* MainWindow::recipientsList() const
{
    return ui->recipientsListWidget;
}

void MainWindow::createWindowObjects()
{
    encryptButton = std::make_unique<EncryptButton>(ui->BtnEncDec);
    connect(encryptButton.get(), &EncryptButton::encryptAndEmailChosen, this, &MainWindow::on_EncryptAndSend);

    tray = new WindowTray(this);
    connect(tray, &WindowTray::optionsChosen, this, &MainWindow::on_Options);
    connect(tray, &WindowTray::aboutChosen, this, &MainWindow::on_About);
    connect(tray, &WindowTray::quitChosen, this, &QWidget::close);

    dropHint = tr("Drop <b>Files</b> or <b>Package</b> Here");
    decryptHint = tr("Press <b>Decrypt</b> Button to Extract Files");
    viewFilesHint = tr("<b>Double-Click</b> Here to View Files");
    ui->dropBoxLabel->setText(dropHint);
    setStatus(tr("Ready"));

    // The sender line sits right under the drop area, in the drop area's cell.
    senderLine = new SenderLine(ui->centralWidget);
    ui->gridLayout->removeWidget(ui->dropBoxLabel);
    auto* dropColumn = new QVBoxLayout();
    dropColumn->addWidget(ui->dropBoxLabel);
    dropColumn->addWidget(senderLine);
    ui->gridLayout->addLayout(dropColumn, 0, 0, 1, 3);
    connect(senderLine, &SenderLine::addSenderClicked, this, [this] {
        addSenderToContacts(senderLine->outcome());
        showPackageSender();
    });

    taskbarList = std::make_unique<TaskbarProgress>();

    packageActions = std::make_unique<PackageActionStates>(
        ui->act_MW_create_package, ui->act_MW_open_package, ui->act_MW_add_files, ui->act_MW_view_files,
        ui->act_MW_close_package, packagePropertiesAction);
    packageActions->apply(PackageActionStates::Moment::Start);
}

void MainWindow::connectWindowSignals()
{
    connect(this, &MainWindow::packageDropped, this, &MainWindow::on_PackageDropped, Qt::DirectConnection);
    connect(this, &MainWindow::pxaClosing, this, &QWidget::close, Qt::QueuedConnection);
    connect(this, &MainWindow::optionsChanged, this, &MainWindow::on_OPTStartOnLogin);
}

void MainWindow::createOwnKeyActions()
{
    const auto owner = [this] { return ownRecord; };
    ownKeyActions =
        new OwnKeyActions(this, owner, [this] { return workflow ? workflow->lastSaveFolder() : QString(); });
    renewal = new CertificateRenewal(this, owner);
    const QList<QAction*> parcelixActions = ui->menuContacts->actions();
    QAction* afterMail = parcelixActions.value(parcelixActions.indexOf(ui->act_MW_email_key) + 1);
    ui->menuContacts->insertActions(afterMail, {ownKeyActions->backUpAction(), renewal->renewAction()});
    connect(renewal, &CertificateRenewal::renewed, this, &MainWindow::refreshContacts);
    connect(renewal, &CertificateRenewal::keyFileWanted, this, &MainWindow::on_EMailKey);

    packagePropertiesAction = new QAction(tr("&Properties"), this);
    packagePropertiesAction->setObjectName(QStringLiteral("act_MW_package_properties"));
    // Before "Close", with a package opened.
    ui->menuPackage->insertAction(ui->act_MW_close_package, packagePropertiesAction);
    packagePropertiesAction->setEnabled(false);
    connect(packagePropertiesAction, &QAction::triggered, this, [this] {
        const QString path = workflow->packagePath();
        if (side == Side::Decrypt && !path.isEmpty())
            PackagePropertiesDlg::showFor(this, path, ownRecord ? ownRecord->name() : std::u16string(),
                                          workflow->checkedSignature(path));
    });
}

void MainWindow::on_EMailKey()
{
    // Without the user's own contact there is no key to send.
    if (ownRecord)
        MailHandOver::sendOwnKey(this, *ownRecord);
}

void MainWindow::setStatus(const QString& text)
{
    ui->lineEdit->setUpdatesEnabled(false);
    ui->lineEdit->setText(text);
    ui->lineEdit->setCursorPosition(0);
    ui->lineEdit->setUpdatesEnabled(true);
    if (tray)
        tray->setToolTip(text);
}

void MainWindow::setSide(Side newSide)
{
    side = newSide;
    panel->setChoosing(side == Side::Encrypt);
}

void MainWindow::setWorkWidgetsEnabled(bool enabled)
{
    ui->dropBoxLabel->setEnabled(enabled);
    panel->setEnabled(enabled);
}

void MainWindow::on_EncryptEnable()
{
    const bool enable = workflow->hasFiles() && recipientsList()->count() > 0;
    ui->dropBoxLabel->setText(workflow->hasFiles() ? viewFilesHint : dropHint);
    if (side == Side::Encrypt)
        ui->BtnEncDec->setEnabled(enable);
}

void MainWindow::on_PackageDropped(QString package_name)
{
    // Close brings back the recipients chosen before the package came; a
    // second package keeps the choice made before the first.
    if (side == Side::Encrypt)
        panel->rememberRecipients();
    clearWork();
    setWorkWidgetsEnabled(false);
    workflow->setPackagePath(package_name);
    showPackageSender();
    ui->dropBoxLabel->setText(decryptHint);
    setSide(Side::Decrypt);
    encryptButton->setMode(EncryptButtonMode::Decrypt);
    ui->BtnEncDec->setEnabled(true);
    packageActions->apply(PackageActionStates::Moment::PackageOpened);
}

void MainWindow::on_NewPackage()
{
    const QString path = workflow->askPackageSavePath();
    if (path.isEmpty())
        return;
    workflow->setPackagePath(path);
    packageNamed = true;
    setWindowTitle(AppConstants::productName() + QStringLiteral(" - ") + QFileInfo(path).fileName());
    packageActions->apply(PackageActionStates::Moment::PackageNamed);
}

void MainWindow::on_OpenPackage()
{
    const QString path = workflow->askPackageOpenPath();
    if (path.isEmpty())
        return;
    emit packageDropped(QDir::toNativeSeparators(path));
}

void MainWindow::on_EditYourProfile()
{
    // Without the user's own contact (none matches "OwnerName") this does nothing.
    OwnIdentity::editProfile(this, contactList.get(), contactsList(), recipientsList());
}

void MainWindow::on_About()
{
    AboutDlg dialog(this);
    dialog.exec();
}

void MainWindow::on_ClosePackage()
{
    const bool packageOpen = side == Side::Decrypt;
    resetWindow();
    if (!packageOpen)
        return;
    // The lists as they were before the package was opened.
    panel->restoreRecipients();
}

void MainWindow::clearWork()
{
    workflow->clear();
    // Also on the decrypt side, where the recipients list should be empty:
    // whatever got there goes back rather than being lost.
    panel->returnRecipients();
}

void MainWindow::showNoWork()
{
    ui->progressBar->setValue(0);
    if (taskbarList && taskbarList->exists())
        taskbarList->setNoProgress();
    ui->menuBar->setEnabled(true);
}

void MainWindow::resetWindow()
{
    setWorkWidgetsEnabled(true);
    clearWork();
    ui->dropBoxLabel->setText(dropHint);
    senderLine->clear();
    ui->BtnEncDec->setEnabled(false);
    showNoWork();
    setSide(Side::Encrypt);
    encryptButton->setMode(EncryptButtonMode::Encrypt);
    setWindowTitle(AppConstants::productName());
    packageNamed = false;
    setStatus(tr("Ready"));
    packageActions->apply(PackageActionStates::Moment::Start);
}

void MainWindow::returnToChoice()
{
    workflow->endRun();
    const bool encrypting = side == Side::Encrypt;
    // The save question comes again, unless the package was named with New.
    if (encrypting && !packageNamed)
        workflow->setPackagePath(QString());
    // With a package open the lists stay as the package left them.
    setWorkWidgetsEnabled(encrypting);
    showNoWork();
    encryptButton->setMode(encrypting ? EncryptButtonMode::Encrypt : EncryptButtonMode::Decrypt);
    if (encrypting)
        on_EncryptEnable();
    else
        ui->BtnEncDec->setEnabled(true);
    setStatus(tr("Ready"));
    panel->updateArrows();
}

bool MainWindow::isDropArea(const QPoint& windowPosition) const
{
    // childAt() gives the innermost visible child at a point in window coordinates, so the label
    // counts only where nothing lies on top of it.
    return childAt(windowPosition) == ui->dropBoxLabel;
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (side == Side::Encrypt && ui->dropBoxLabel->isEnabled() && isDropArea(event->position().toPoint()))
        on_ViewFiles();
    QMainWindow::mouseDoubleClickEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // source() is set only for a drag that began in this application, so an entry dragged out of
    // one of the lists is not taken for files.
    if (isDropArea(event->position().toPoint()) && !event->source() && ui->dropBoxLabel->isEnabled())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (isDropArea(event->position().toPoint()) && !event->source())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (event->source() || !data || !data->hasUrls()) {
        event->ignore();
        return;
    }
    const QList<QUrl> urls = data->urls();
    if (urls.size() == 1
        && QFileInfo(urls.first().toLocalFile()).suffix().toLower() == QLatin1String(AppConstants::PackageSuffix)) {
        emit packageDropped(QDir::toNativeSeparators(urls.first().toLocalFile()));
        event->acceptProposedAction();
    } else {
        event->acceptProposedAction();
        // Gathered once the drop has ended: the source waits for its answer.
        const QStringList paths = FilePaths::fromUrls(urls);
        QMetaObject::invokeMethod(this, [this, paths] { workflow->addPaths(paths); }, Qt::QueuedConnection);
    }
}

void MainWindow::on_Options()
{
    OptionsDialog dialog(settings.get(), &options, this);
    if (dialog.exec() == QDialog::Accepted)
        emit optionsChanged();
}

void MainWindow::on_OPTStartOnLogin()
{
    // A failure to write or remove the entry is silent.
    (void)Autostart::setRunAtLogin(options.startOnLogin, QCoreApplication::applicationFilePath());
}

void MainWindow::changeEvent(QEvent* event)
{
    // Where the desktop has no tray (yet) the window is never hidden there:
    // minimising stays a normal minimise.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !options.doNotMinimizeToTray && tray
        && tray->icon()) {
        tray->hideWindow(pos().x(), pos().y());
        event->ignore();
        return;
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // While work runs the workflow decides: the close may wait for the stop
    // (the worker's end then closes the window through pxaClosing()).
    if (workflow && workflow->requestClose(!sessionEnding) != PackageWorkflow::CloseStep::Close) {
        event->ignore();
        return;
    }
    event->accept();
    QApplication::quit();
}
