#pragma once

#include "certstore/CertItem.h"

#include <QDialog>

class QLineEdit;
class QListWidget;

// The first run's "Use a key on a smart card or token...": lists the tokens
// of the modules p11-kit knows, or takes a PKCS#11 URI that names a module of
// its own, and makes the identity on the chosen token (the token's own
// certificate and key, or a new key pair and certificate for the contact
// name), asking for the PIN once.
class TokenChoiceDlg : public QDialog {
    Q_OBJECT

public:
    TokenChoiceDlg(const QString& contactName, QWidget* parent = nullptr);

    // The identity made; none when the dialog was cancelled.
    [[nodiscard]] const PxaUtils::CertItem& identity() const { return m_identity; }

    // Runs the dialog; the identity made, or none.
    [[nodiscard]] static PxaUtils::CertItem run(QWidget* parent, const QString& contactName);

private:
    void refresh();
    void makeIdentity();

    QString m_contactName;
    QListWidget* m_tokens = nullptr;
    QLineEdit* m_uri = nullptr;
    PxaUtils::CertItem m_identity;
};
