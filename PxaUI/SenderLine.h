#pragma once

#include "package/PackageSignature.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The line under the drop area that tells who signed a chosen package before
// it is decrypted: read from the signature entry alone, so it is marked as
// not yet checked against the content. A stranger comes with a button that
// offers to add the sender to the contacts. Hidden while no package is chosen.
class SenderLine : public QWidget {
    Q_OBJECT

public:
    explicit SenderLine(QWidget* parent);

    // What the signature entry says.
    void showOutcome(const PxaUtils::SignatureOutcome& outcome);
    // The signer could not be read without asking for the key (or the entry
    // did not open): it is told once the package is decrypted.
    void showNotYetKnown();
    // No package is chosen.
    void clear();

    [[nodiscard]] QString text() const;
    // The outcome shown, for the Add Sender button; NotSigned otherwise.
    [[nodiscard]] const PxaUtils::SignatureOutcome& outcome() const { return m_outcome; }

signals:
    void addSenderClicked();

private:
    QLabel* m_label = nullptr;
    QPushButton* m_addSender = nullptr;
    PxaUtils::SignatureOutcome m_outcome;
};
