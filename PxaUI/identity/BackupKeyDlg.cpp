#include "identity/BackupKeyDlg.h"

#include "identity/IdentityBackup.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BackupKeyDlg::BackupKeyDlg(Mode mode, QWidget* parent)
    : QDialog(parent)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("BackupKeyDlg"));
    setWindowTitle(mode == Mode::Backup ? tr("Back Up Your Key") : tr("Restore Your Key"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("MessageLabel"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setText(mode == Mode::Backup
            ? tr("Your key and certificate will be saved in a file protected by this passphrase. "
                 "Keep the file and the passphrase apart: together they are your identity.")
            : tr("Enter the passphrase of the backup."));
    layout->addWidget(m_message);

    auto* form = new QFormLayout();
    m_passphrase = new QLineEdit(this);
    m_passphrase->setObjectName(QStringLiteral("PassphraseLE"));
    m_passphrase->setEchoMode(QLineEdit::Password);
    m_passphrase->setAccessibleName(tr("Passphrase"));
    form->addRow(tr("Passphrase:"), m_passphrase);
    if (mode == Mode::Backup) {
        m_repeat = new QLineEdit(this);
        m_repeat->setObjectName(QStringLiteral("RepeatLE"));
        m_repeat->setEchoMode(QLineEdit::Password);
        m_repeat->setAccessibleName(tr("Repeat the passphrase"));
        form->addRow(tr("Repeat:"), m_repeat);
    }
    layout->addLayout(form);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("StateLabel"));
    m_state->setTextFormat(Qt::PlainText);
    layout->addWidget(m_state);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_passphrase, &QLineEdit::textChanged, this, &BackupKeyDlg::updateState);
    if (m_repeat)
        connect(m_repeat, &QLineEdit::textChanged, this, &BackupKeyDlg::updateState);
    updateState();
}

BackupKeyDlg::~BackupKeyDlg()
{
    m_passphrase->clear();
    if (m_repeat)
        m_repeat->clear();
}

QString BackupKeyDlg::passphrase() const
{
    return m_passphrase->text();
}

void BackupKeyDlg::setMessage(const QString& text)
{
    m_message->setText(text);
}

void BackupKeyDlg::updateState()
{
    const QString text = m_passphrase->text();
    // Characters as the user sees them, not UTF-16 units.
    const qsizetype length = text.toUcs4().size();
    bool acceptable = length > 0;
    QString state;
    // A new backup (asked twice) needs a passphrase worth its travels; a
    // backup being restored takes the one it was made with.
    const bool tooShort = m_repeat && length < qsizetype(PxaUtils::IdentityBackup::MinimumPassphraseLength);
    if (length == 0)
        state = tr("The passphrase must not be empty.");
    else if (tooShort)
        state = tr("Choose a passphrase of at least 8 characters.");
    else
        state = length == 1 ? tr("Passphrase: 1 character") : tr("Passphrase: %1 characters").arg(length);
    if (tooShort)
        acceptable = false;
    else if (m_repeat && length > 0 && m_repeat->text() != text) {
        acceptable = false;
        state += QStringLiteral(" ") + (m_repeat->text().isEmpty() ? tr("Type it again below.")
                                                                   : tr("The two passphrases differ."));
    }
    m_state->setText(state);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(acceptable);
}
