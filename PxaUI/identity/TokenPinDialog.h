#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// Asks for the PIN of a smart card or token: masked, with the token's label,
// and a notice when the token says few tries, or only one, are left.
class TokenPinDialog : public QDialog {
    Q_OBJECT

public:
    TokenPinDialog(const QString& tokenLabel, bool fewTriesLeft, bool finalTry, QWidget* parent = nullptr);
    ~TokenPinDialog() override;

    // The PIN typed; the field is emptied when the dialog goes away.
    [[nodiscard]] QString pin() const;

private:
    QLineEdit* m_pin = nullptr;
};
