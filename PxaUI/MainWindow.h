#pragma once

#include "AppConstants.h"
#include "CommandLine.h"
#include "OptionsDialog.h"
#include "core/ErrorInfo.h"
#include "package/PackageSignature.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class ContactPanel;
class EncryptButton;
class PackageActionStates;
class PackageWorkflow;
class TaskbarProgress;
class WindowTray;
class PxaListWidget;
class DataWatcher;
class SenderLine;
class OwnKeyActions;
class CertificateRenewal;

namespace PxaUtils {
class XmlConfig;
class ContactList;
class ContactRecord;
} // namespace PxaUtils

namespace Ui {
class MainWindow;
}

// The one window of the application: the drop area, the contacts and
// recipients lists, the Encrypt/Decrypt button, progress and status. It
// keeps the widgets and reacts to what its parts report; the parts are
// classes of their own:
//   PackageWorkflow     the package, the files, the worker and the choices of a run
//   ContactPanel        the two lists, their arrows and actions, the search box
//   EncryptButton       the Encrypt / Decrypt / Cancel button
//   PackageActionStates which Package menu actions can be used when
//   WindowTray          the tray icon, hiding there and coming back
//   CompletionNotice    the notice at the end of an operation
//   StartupCheck, CommandLine, CrashReports   the start
//   OwnKeyActions, CertificateRenewal         the user's own key and certificate
//   MailHandOver, WebPages                    the mail program and the web pages
//
// The class itself is split by concern over several files:
//   MainWindow.cpp          layout, sides, drag and drop, options, close
//   MainWindowStartup.cpp   data loading and the command line
//   MainWindowContacts.cpp  following changes other processes make to the contact data
//   MainWindowWorkflow.cpp  starting, cancelling and ending the work of PackageWorkflow
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window and performs the whole start-up with the given
    // command line (the program first). Afterwards startAbandoned() tells
    // whether the window may be shown.
    explicit MainWindow(QWidget* parent = nullptr, const QStringList& arguments = QCoreApplication::arguments());
    ~MainWindow() override;

    // True when the start was refused or ended early (start-up check refused,
    // first run cancelled, a contact key file imported from the command line).
    [[nodiscard]] bool startAbandoned() const { return abandoned; }

    // Files handed over by a later start (a file manager's "Encrypt with
    // Parcelix"): the window takes them on its encrypt side while no
    // operation runs and no dialog is open.
    [[nodiscard]] bool readyForFiles() const;
    // Brings the window forward and adds the files and folders to the new package.
    void addFilesToEncrypt(const QStringList& paths);
    // A later start's hand-over: brings the window forward (out of the tray
    // or minimised state), presenting that start's activation token.
    void bringToFront(const QString& activationToken);
    // A package or contact key file named at the start or handed over by a
    // later one (while no operation runs, no dialog is open and no files
    // wait to be encrypted: opening a package there would set the user's
    // choice aside): a package opens (true), a key file is imported (false;
    // a start for it alone needs no window).
    [[nodiscard]] bool readyToOpen() const;
    bool openNamedFile(const QString& path);

signals:
    void packageDropped(QString package_name);
    void pxaClosing();
    void optionsChanged();

public slots:
    void on_EditYourProfile();
    void on_EMailKey();
    void on_NewPackage();
    void on_OpenPackage();
    void on_AddFiles();
    void on_ViewFiles();
    void on_ClosePackage();
    void on_About();
    void on_Options();
    // The workflow's progress and end.
    void on_Progress(int percent, const QString& status);
    void on_WorkFinished(const PxaUtils::ErrorInfo& result);
    void on_EncryptEnable();
    void on_PackageDropped(QString package_name);
    void on_BtnEncDec_clicked();
    void on_EncryptAndSend();
    // The workflow gathered files.
    void on_FilesAdded();
    void on_OPTStartOnLogin();
    // The contact data changed on disk (MainWindowContacts.cpp).
    void on_DataChanged();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class MainWindowTest;
    friend class StartupTest;
    friend class ContactDataTest;
    friend class WorkflowTest;
    friend class TrayMailTest;
    friend class TrayHostTest;
    friend class TranslationTest;
    friend class WindowThreadBenchmark;
    friend class FileHandOverTest;
    friend class OverwriteQuestionTest;
    friend class KeyProtectionTest;
    friend class KeyringCancelTest;
    friend class CertificateConcernsTest;

    // --- layout and states (MainWindow.cpp) ---
    void createWindowObjects();
    // "Back Up Your Key..." and "Renew Your Certificate..." after "Email Your
    // Key" in the Parcelix menu; the package's "Properties" before "Close".
    void createOwnKeyActions();
    void connectWindowSignals();
    void setStatus(const QString& text);
    // Which side of the work the window shows: files for a new package, or
    // an opened package.
    enum class Side { Encrypt, Decrypt };
    // The side, and with it whether recipients can be chosen.
    void setSide(Side newSide);
    // The progress (also the taskbar's) and the menu bar as when no work runs.
    void showNoWork();
    void resetWindow();
    // After a cancelled or failed operation: the widgets as before it started,
    // the files, recipients or package still chosen.
    void returnToChoice();
    void clearWork();
    void setWorkWidgetsEnabled(bool enabled);
    [[nodiscard]] PxaListWidget* contactsList() const;
    [[nodiscard]] PxaListWidget* recipientsList() const;
    [[nodiscard]] bool isDropArea(const QPoint& windowPosition) const;

    // --- start-up (MainWindowStartup.cpp) ---
    void createInstallerMutexes();
    // Loads the settings and the contact list (the first run makes them)
    // and makes the workflow.
    void openData();
    void fillLists();
    // Makes the workflow and its engine for the user's own contact.
    void createWorkflow();
    void handleCommandLine(const QStringList& arguments);

    // --- following the contact data (MainWindowContacts.cpp) ---
    void watchData();
    // Reads the contact list and the store again (repairing them when they
    // disagree) and brings both list widgets up to date, keeping the user's
    // selection and recipients.
    void refreshContacts();

    // --- encrypt and decrypt workflow (MainWindowWorkflow.cpp) ---
    [[nodiscard]] bool startEncryption();
    [[nodiscard]] bool startDecryption();
    void notifyCompletion(const PxaUtils::ErrorInfo& result);
    // Hands the new package to the mail program, addressed to the recipients
    // (MailHandOver). False when no mail program could be started.
    [[nodiscard]] bool emailPackage();
    // Offers the sender of an opened package, whom the contacts do not know,
    // as a new contact made from the certificate the signature carries.
    void addSenderToContacts(const PxaUtils::SignatureOutcome& outcome);
    // The sender line for the chosen package.
    void showPackageSender();
    void showInExplorer(const QString& path);

    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<PxaUtils::XmlConfig> settings;
    std::unique_ptr<PxaUtils::ContactList> contactList;
    // The two lists, their arrows and actions, the search box.
    std::unique_ptr<ContactPanel> panel;
    // The records as loaded from the contacts file; the list items keep
    // their own copies.
    std::vector<PxaUtils::ContactRecord> records;
    // The contact list as the start's repair left it when the repair could
    // not be saved (a read-only data home): loaded in place of the file, so
    // that this run shows the repaired list.
    std::optional<std::string> unsavedContactList;
    // The user's own record among `records`; none when no contact matches
    // the "OwnerName" setting.
    const PxaUtils::ContactRecord* ownRecord = nullptr;
    // Reports changes of the data folder and the store; made once the lists are filled.
    DataWatcher* dataWatcher = nullptr;
    // The package, the files, the worker and the user's choices of the
    // encrypt and decrypt work; a child of the window.
    PackageWorkflow* workflow = nullptr;
    // Who signed the chosen package, under the drop area; a child of the window.
    SenderLine* senderLine = nullptr;
    // Set when the start is abandoned.
    bool abandoned = false;
    // The package to create was named with New (not asked at Encrypt).
    bool packageNamed = false;
    // The desktop session is ending: closing asks nothing.
    bool sessionEnding = false;
    Side side = Side::Encrypt;
    std::unique_ptr<EncryptButton> encryptButton;
    QString dropHint;
    QString decryptHint;
    QString viewFilesHint;
    std::unique_ptr<PackageActionStates> packageActions;
    // The window's place in the tray (the icon once the desktop has a tray);
    // a child of the window.
    WindowTray* tray = nullptr;
    // The own key's and certificate's actions and offers; children of the window.
    OwnKeyActions* ownKeyActions = nullptr;
    CertificateRenewal* renewal = nullptr;
    // The package's "Properties", enabled with a package opened.
    QAction* packagePropertiesAction = nullptr;
    // The taskbar button's progress (a launcher entry on the session bus).
    std::unique_ptr<TaskbarProgress> taskbarList;
    // The user options, loaded from the settings; signing on and the others
    // off until then.
    OptionFlags options;
    CommandLine commandLine;
};
