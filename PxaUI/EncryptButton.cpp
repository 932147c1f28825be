#include "EncryptButton.h"

#include "Accessibility.h"

#include <QAction>
#include <QToolButton>

EncryptButton::EncryptButton(QToolButton* button)
    : m_button(button)
    , m_encryptAndEmail(std::make_unique<QAction>(QIcon(QStringLiteral(":/ico/MainWindow/Res/mail.png")),
                                                  tr("Encrypt and Email"), nullptr))
{
    connect(m_encryptAndEmail.get(), &QAction::triggered, this, &EncryptButton::encryptAndEmailChosen);
    setMode(EncryptButtonMode::Encrypt);
}

EncryptButton::~EncryptButton() = default;

void EncryptButton::setMode(EncryptButtonMode mode)
{
    m_mode = mode;
    switch (mode) {
    case EncryptButtonMode::Encrypt:
        m_button->setText(tr("Encrypt"));
        m_button->setIcon(QIcon(QStringLiteral(":/ico/MainWindow/Res/security_lock.png")));
        if (!m_button->actions().contains(m_encryptAndEmail.get()))
            m_button->addAction(m_encryptAndEmail.get());
        m_button->setPopupMode(QToolButton::MenuButtonPopup);
        break;
    case EncryptButtonMode::Decrypt:
        m_button->setText(tr("Decrypt"));
        m_button->setIcon(QIcon(QStringLiteral(":/ico/MainWindow/Res/security_unlock.png")));
        m_button->removeAction(m_encryptAndEmail.get());
        m_button->setPopupMode(QToolButton::DelayedPopup);
        break;
    case EncryptButtonMode::Cancel:
        m_button->setText(tr("Cancel"));
        m_button->removeAction(m_encryptAndEmail.get());
        m_button->setPopupMode(QToolButton::DelayedPopup);
        break;
    }
    Accessibility::describeEncryptButton(m_button, mode);
}
