#include "contactlist/ContactDetailsDlg.h"

#include "Accessibility.h"
#include "ui_ContactDetailsDlg.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QShowEvent>

ContactDetailsDlg::ContactDetailsDlg(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ContactDetailsDlg>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    m_ui->groupBox_8->setVisible(false);
    m_ui->FingerprintLabel->installEventFilter(this);
    connect(m_ui->ContactNameLE, &QLineEdit::textEdited, this, &ContactDetailsDlg::on_ContactLETextEdited);
    raise();
    activateWindow();
    Accessibility::apply(this);
}

ContactDetailsDlg::~ContactDetailsDlg() = default;

void ContactDetailsDlg::setContactName(const QString& text) { m_ui->ContactNameLE->setText(text); }
void ContactDetailsDlg::setFirstName(const QString& text) { m_ui->FirstNameLE->setText(text); }
void ContactDetailsDlg::setLastName(const QString& text) { m_ui->LastNameLE->setText(text); }
void ContactDetailsDlg::setOrganization(const QString& text) { m_ui->OrganizationLE->setText(text); }
void ContactDetailsDlg::setEMail(const QString& text) { m_ui->EMailLE->setText(text); }
void ContactDetailsDlg::setComments(const QString& text) { m_ui->CommentsTE->setPlainText(text); }

void ContactDetailsDlg::setFingerprint(const QString& text)
{
    m_fingerprint = text.toLower();
    m_fingerprint.remove(QLatin1Char(' ')).remove(QLatin1Char(':'));
    // Sixteen groups of four digits fit the dialog as two lines of eight, in
    // a fixed-width font so the groups line up for comparing.
    QString shown;
    for (qsizetype i = 0; i < m_fingerprint.size(); i += 4) {
        if (i > 0)
            shown += (i % 32 == 0) ? QLatin1Char('\n') : QLatin1Char(' ');
        shown += m_fingerprint.mid(i, 4);
    }
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_ui->FingerprintLabel->setFont(fixed);
    m_ui->FingerprintLabel->setText(shown);
    // The lines, plus the frame the style sheet draws (2 px border and 3 px
    // padding on each side), which the label's own size hint leaves out.
    const int lines = static_cast<int>(shown.count(QLatin1Char('\n'))) + 1;
    m_ui->FingerprintLabel->setMinimumHeight(m_ui->FingerprintLabel->fontMetrics().lineSpacing() * lines + 12);
    m_ui->groupBox_8->setVisible(!shown.isEmpty());
    // Make room for the group, so the hint below it is not cut off.
    layout()->activate();
    resize(size().expandedTo(minimumSizeHint()));
}

bool ContactDetailsDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The groups are for reading; what is copied is the plain form that the
    // command line prints and reads, so a pasted fingerprint compares.
    if (watched == m_ui->FingerprintLabel && !m_fingerprint.isEmpty()) {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
                if (event->type() == QEvent::KeyPress)
                    copyFingerprint();
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::ContextMenu) {
            QMenu menu(m_ui->FingerprintLabel);
            menu.addAction(tr("&Copy Fingerprint"), this, &ContactDetailsDlg::copyFingerprint);
            menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ContactDetailsDlg::copyFingerprint()
{
    QGuiApplication::clipboard()->setText(m_fingerprint);
}

void ContactDetailsDlg::setOKEnabled(bool enabled) { m_ui->OKButton->setEnabled(enabled); }
void ContactDetailsDlg::setContactNameReadOnly(bool readOnly) { m_ui->ContactNameLE->setReadOnly(readOnly); }

void ContactDetailsDlg::setEditMode(bool editMode)
{
    m_editMode = editMode;
    if (!editMode)
        return;
    connect(m_ui->FirstNameLE, &QLineEdit::textEdited, this, &ContactDetailsDlg::on_FirstNameLEEdited,
            Qt::UniqueConnection);
    connect(m_ui->LastNameLE, &QLineEdit::textEdited, this, &ContactDetailsDlg::on_LastNameLEEdited,
            Qt::UniqueConnection);
    connect(m_ui->OrganizationLE, &QLineEdit::textEdited, this, &ContactDetailsDlg::on_OrganizationLEEdited,
            Qt::UniqueConnection);
    connect(m_ui->EMailLE, &QLineEdit::textEdited, this, &ContactDetailsDlg::on_EMailLEEdited,
            Qt::UniqueConnection);
    connect(m_ui->CommentsTE, &QPlainTextEdit::textChanged, this, &ContactDetailsDlg::on_CommentsTEEdited,
            Qt::UniqueConnection);
}

ContactFields ContactDetailsDlg::fields() const
{
    return ContactFields{
        m_ui->ContactNameLE->text(), m_ui->FirstNameLE->text(), m_ui->LastNameLE->text(),
        m_ui->OrganizationLE->text(), m_ui->EMailLE->text(), m_ui->CommentsTE->toPlainText(),
    };
}

void ContactDetailsDlg::on_OKButton_clicked() { done(1); }
void ContactDetailsDlg::on_CancelButton_clicked() { done(2); }

void ContactDetailsDlg::on_ContactLETextEdited(const QString& text)
{
    m_ui->OKButton->setEnabled(!text.isEmpty());
}

void ContactDetailsDlg::on_FirstNameLEEdited(const QString& text)
{
    track(FirstNameChanged, text, m_shownFields.firstName);
}

void ContactDetailsDlg::on_LastNameLEEdited(const QString& text)
{
    track(LastNameChanged, text, m_shownFields.lastName);
}

void ContactDetailsDlg::on_OrganizationLEEdited(const QString& text)
{
    track(OrganizationChanged, text, m_shownFields.organization);
}

void ContactDetailsDlg::on_EMailLEEdited(const QString& text)
{
    track(EMailChanged, text, m_shownFields.email);
}

void ContactDetailsDlg::on_CommentsTEEdited()
{
    track(CommentsChanged, m_ui->CommentsTE->toPlainText(), m_shownFields.comments);
}

void ContactDetailsDlg::track(uint32_t bit, const QString& current, const QString& shown)
{
    if (!m_editMode)
        return;
    if (current != shown)
        m_changedFields |= bit;
    else
        m_changedFields &= ~bit;
    m_ui->OKButton->setEnabled(m_changedFields != 0);
}

void ContactDetailsDlg::showEvent(QShowEvent* event)
{
    // What the caller filled in counts as unchanged.
    m_shownFields = fields();
    QDialog::showEvent(event);
}
