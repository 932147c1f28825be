#include "identity/TokenPinDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TokenPinDialog::TokenPinDialog(const QString& tokenLabel, bool fewTriesLeft, bool finalTry, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TokenPinDialog"));
    setWindowTitle(QStringLiteral("Parcelix"));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(tr("Enter the PIN of the smart card or token '%1'.").arg(tokenLabel), this);
    prompt->setObjectName(QStringLiteral("PinPrompt"));
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    m_pin = new QLineEdit(this);
    m_pin->setObjectName(QStringLiteral("PinEdit"));
    m_pin->setEchoMode(QLineEdit::Password);
    // Nothing typed here goes to the clipboard, an input method's history or
    // the accessibility text of the field.
    m_pin->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_pin->setContextMenuPolicy(Qt::NoContextMenu);
    m_pin->setAccessibleName(tr("PIN"));
    layout->addWidget(m_pin);
    if (finalTry || fewTriesLeft) {
        auto* notice = new QLabel(finalTry ? tr("Only one try is left.") : tr("Few tries are left."), this);
        notice->setObjectName(QStringLiteral("TriesNotice"));
        layout->addWidget(notice);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    connect(m_pin, &QLineEdit::textChanged, this,
        [buttons](const QString& text) { buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_pin->setFocus();
}

TokenPinDialog::~TokenPinDialog()
{
    m_pin->clear();
}

QString TokenPinDialog::pin() const
{
    return m_pin->text();
}
