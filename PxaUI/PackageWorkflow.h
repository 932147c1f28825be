#pragma once

#include "AppConstants.h"
#include "UserPrompts.h"
#include "files/ChosenItems.h"
#include "core/ErrorInfo.h"
#include "core/Progress.h"
#include "package/PackageSignature.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class PackageThread;

namespace PxaUtils {
class ContactRecord;
class FileSet;
class PackageEngine;
enum class OverwriteAnswer;
} // namespace PxaUtils

// The encrypt and decrypt work of the window, apart from its widgets: the
// package chosen, the files gathered for a new one, the worker that runs the
// engine, the questions asked while it runs, and the user's cancel, e-mail
// and restore choices. The window owns it, asks it to start and stop, and
// shows what its signals report; the questions use the window as parent.
class PackageWorkflow : public QObject {
    Q_OBJECT

public:
    // The engine works for `owner` (the user's own contact, or an empty record).
    PackageWorkflow(QWidget* window, const PxaUtils::ContactRecord& owner);
    ~PackageWorkflow() override;

    [[nodiscard]] PxaUtils::PackageEngine& engine() const { return *m_engine; }
    [[nodiscard]] PackageThread* thread() const { return m_thread; }

    // --- what the work is on -------------------------------------------
    [[nodiscard]] PxaUtils::FileSet& files() const { return *m_files; }
    [[nodiscard]] bool hasFiles() const;
    [[nodiscard]] const QString& packagePath() const { return m_packagePath; }
    void setPackagePath(const QString& path) { m_packagePath = path; }
    // Gathers the files below dropped, chosen or handed-over items (paths in
    // the engine's form, see FilePaths.h) while the walk's dialog shows,
    // then emits filesAdded().
    void addPaths(const QStringList& paths);
    // Items View Files gathered into files() itself.
    void addChosenItems(const QStringList& paths) { m_chosen.add(paths); }
    // False, after telling the user which two files, when two of files()
    // would be stored under the same name.
    [[nodiscard]] bool checkStoredNames();
    // Forgets the files, the package and the choices of the last operation.
    void clear();
    // Forgets only the choices of the last operation (stop, cancel, e-mail,
    // ignored errors): the files and the package stay for another try.
    void endRun();

    // --- the questions before an operation ------------------------------
    // Asks where a new package is saved; empty when the user cancelled.
    [[nodiscard]] QString askPackageSavePath();
    [[nodiscard]] QString askPackageOpenPath();
    // Asks for an existing folder to extract into; empty when cancelled.
    [[nodiscard]] QString askExtractFolder();
    [[nodiscard]] const QString& lastSaveFolder() const { return m_lastSaveFolder; }
    [[nodiscard]] const QString& lastExtractFolder() const { return m_lastExtractFolder; }

    // --- running -------------------------------------------------------
    // Creates the package at packagePath() from files() for the recipients.
    void startCreate(std::vector<const PxaUtils::ContactRecord*> recipients, bool sign);
    // Opens packagePath() into `folder`.
    void startOpen(const QString& folder);
    [[nodiscard]] bool isRunning() const;
    // True once the running operation has returned: the worker only has to end.
    [[nodiscard]] bool workDone() const;
    [[nodiscard]] bool isOpening() const { return m_opening; }
    [[nodiscard]] PxaUtils::ErrorInfo result() const;
    // Asks the running operation to stop; a question that the stop makes
    // moot (the overwrite question) is closed, answering Cancel.
    void stop();
    // The user's own stop: once the operation has ended it says so.
    void cancel();
    [[nodiscard]] bool stopRequested() const { return m_stopFlag.load(); }
    // A question of the running operation is open (sender, replace, error).
    [[nodiscard]] bool questionOpen() const { return m_questionOpen || m_errorQuestionOpen; }
    [[nodiscard]] bool cancelledByUser() const { return m_cancelledByUser; }
    // "Encrypt and Email": the new package goes to the mail program.
    void setEmailAfterCreate(bool on) { m_emailAfterCreate = on; }
    [[nodiscard]] bool emailAfterCreate() const { return m_emailAfterCreate; }
    // True once after the user chose to restore the key from a backup on the
    // message that the operation cannot use it.
    [[nodiscard]] bool takeKeyRestoreChosen();
    // Waits for the worker's end, answering its reports meanwhile.
    void waitForEnd();

    // --- closing the window while work runs ----------------------------
    // What the window does with a close.
    enum class CloseStep {
        Close,   // nothing runs (any more): the window closes now
        Refused, // the user keeps the work, and the window
        Wait,    // the stop is under way: finished() comes, and the window closes then
    };
    // The window is asked to close. The first time while work runs the user
    // says whether it is stopped (unless `mayAsk` is false, at the end of the
    // desktop session, or a question of the run is open, which the close
    // answers). While a stop is under way the worker may itself wait for this
    // thread (a blocked report), so it is never waited for here until the
    // operation has returned.
    [[nodiscard]] CloseStep requestClose(bool mayAsk);
    // A close waits for the running operation to stop.
    [[nodiscard]] bool closePending() const { return m_closePending; }
    // After an operation that succeeded: whether its notice tells more than
    // that it is done, so that no option may hide it. Only an encryption
    // signed as asked and an opening signed by a contact without any warning
    // are plain notices; every other sender (a stranger, another key, none)
    // and every warning is told.
    [[nodiscard]] bool outcomeMustBeTold() const;

    // --- signatures checked in this run ---------------------------------
    // Who signed the package at `path`, read from its signature entry alone
    // (not yet checked against the content), only when the user's key is at
    // hand without a prompt; none when it is not, or on any failure.
    [[nodiscard]] std::optional<PxaUtils::SignatureOutcome> readSender(const QString& path) const;
    // What the signature of an opened package said, for Properties; none
    // when that file was not opened in this run or has changed since.
    [[nodiscard]] const PxaUtils::SignatureOutcome* checkedSignature(const QString& path) const;
    // The sender with this certificate became a contact.
    void senderAdded(const std::vector<uint8_t>& signerCertificate);

    // --- the worker's reports (connected to the thread) ------------------
    // While opening, the line shows the bytes `done` of `total` beside the
    // percentage (a total of 0: the percentage alone).
    void on_StatusUpdate(uint operation, int percent, PxaUtils::UserParameter* user_parameter, quint64 done = 0,
                         quint64 total = 0);
    void on_EngineError(PxaUtils::UserParameter* user_parameter, bool& status);
    // Asks once whether the files an opening would replace are replaced,
    // kept beside the new ones, or the opening ends.
    void on_OverwriteQuestion(const std::vector<std::u16string>& existingTargets,
                              PxaUtils::OverwriteAnswer& answer);
    // The replace question: how many files, the first ten of them, how many more.
    [[nodiscard]] static QString replaceQuestionText(const std::vector<std::u16string>& existingTargets);
    // Asks whether a package signed by a stranger, or in a contact's name
    // with another key, is extracted; No (the default) extracts nothing.
    void on_SenderQuestion(const PxaUtils::SignatureOutcome& outcome, bool& extract);
    // The worker waits for the desktop keyring, or no longer does.
    void on_KeyringWait(bool waiting);
    // The error question for a file: Continue, Ignore (every later error of
    // the same code) or Cancel.
    void askOnEngineError(PxaUtils::UserParameter* user_parameter, bool& status);
    [[nodiscard]] bool ignoresErrorCode(uint32_t code) const { return m_ignoredErrorCodes.contains(code); }

signals:
    // A question or a warning is about to be shown: the window comes back
    // from the tray first.
    void aboutToAsk();
    // The files were gathered (addPaths ended).
    void filesAdded();
    // A report of the running operation: its whole percentage (0 when the
    // total is unknown) and the status text.
    void progress(int percent, const QString& status);
    // A text for the status line outside the progress reports (waiting for
    // the keyring, cancelling).
    void status(const QString& text);
    // The operation has ended, its worker too.
    void finished(const PxaUtils::ErrorInfo& result);

private:
    void start(uint32_t job);
    void onThreadFinished();
    // A package-wide error (not a package, not a recipient, keyring) is said
    // once and ends the work; false for an error about one file.
    [[nodiscard]] bool showPackageError(PxaUtils::UserParameter* user_parameter);
    // Asks a question that a stop makes moot (the stop closes it); none when
    // the run was stopped meanwhile.
    [[nodiscard]] std::optional<UserPrompts::Answer> askDuringRun(const UserPrompts::Message& message);
    void rememberCheckedSignature(const QString& path, const PxaUtils::SignatureOutcome& outcome);

    QWidget* m_window;
    // The user's own contact name, by which the own certificate is found.
    std::u16string m_ownerName;
    std::unique_ptr<PxaUtils::PackageEngine> m_engine;
    std::unique_ptr<PxaUtils::FileSet> m_files;
    // What the user chose for files(): their stored names follow it.
    ChosenItems m_chosen;
    // The worker; a child of this object.
    PackageThread* m_thread = nullptr;
    QString m_packagePath;
    // Read by the worker at every report.
    StopFlag m_stopFlag{false};
    bool m_opening = false;
    bool m_cancelledByUser = false;
    // The sender or the overwrite question is open: a stop closes it.
    bool m_questionOpen = false;
    bool m_errorQuestionOpen = false;
    bool m_keyRestoreChosen = false;
    bool m_emailAfterCreate = false;
    bool m_closePending = false;
    QSet<uint32_t> m_ignoredErrorCodes;
    QString m_lastExtractFolder;
    QString m_lastOpenFolder;
    QString m_lastSaveFolder;
    // What the signatures of the packages opened in this run said, by
    // absolute path, with the size and time of the file when it was opened.
    struct CheckedSignature {
        qint64 size = 0;
        QDateTime modified;
        PxaUtils::SignatureOutcome outcome;
    };
    QHash<QString, CheckedSignature> m_checkedSignatures;
};
