#pragma once

#include "EncryptButtonMode.h"

#include <QObject>

#include <memory>

class QAction;
class QToolButton;

// The window's one big button in its three modes (see EncryptButtonMode):
// its text, icon and screen-reader description, and, while it encrypts, the
// drop-down entry "Encrypt and Email".
class EncryptButton : public QObject {
    Q_OBJECT

public:
    // Sets the button up in the Encrypt mode.
    explicit EncryptButton(QToolButton* button);
    ~EncryptButton() override;

    [[nodiscard]] EncryptButtonMode mode() const { return m_mode; }
    void setMode(EncryptButtonMode mode);
    [[nodiscard]] QAction* encryptAndEmailAction() const { return m_encryptAndEmail.get(); }

signals:
    void encryptAndEmailChosen();

private:
    QToolButton* m_button;
    std::unique_ptr<QAction> m_encryptAndEmail;
    EncryptButtonMode m_mode = EncryptButtonMode::Encrypt;
};
