#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Asks for the passphrase of a key backup. To make a backup the passphrase is
// typed twice: OK stays disabled while it is empty or the two differ, and its
// length is shown, so a slip of the keyboard is noticed before the backup is
// written. To restore one, it is typed once. The fields are cleared when the
// dialog goes away.
class BackupKeyDlg : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Backup, Restore };

    explicit BackupKeyDlg(Mode mode, QWidget* parent = nullptr);
    ~BackupKeyDlg() override;

    [[nodiscard]] Mode mode() const { return m_mode; }
    // The passphrase as typed (UTF-8 for the engine).
    [[nodiscard]] QString passphrase() const;
    // A line above the fields, e.g. the file being restored (plain text).
    void setMessage(const QString& text);

private:
    void updateState();

    Mode m_mode;
    QLabel* m_message = nullptr;
    QLineEdit* m_passphrase = nullptr;
    QLineEdit* m_repeat = nullptr;
    QLabel* m_state = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
