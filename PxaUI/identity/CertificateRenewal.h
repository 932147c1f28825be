#pragma once

#include <QObject>

#include <functional>

class QAction;
class QWidget;

namespace PxaUtils {
class ContactRecord;
}

// Renewing the user's own certificate before it expires: "Renew Your
// Certificate..." in the Parcelix menu and, from 60 days before the end of
// its validity, a note once per start that offers it. The key pair stays:
// the new certificate is self-signed by it, and the old one is kept among
// the earlier own certificates, so every package made for it still opens.
class CertificateRenewal : public QObject {
    Q_OBJECT

public:
    using OwnerLookup = std::function<const PxaUtils::ContactRecord*()>;

    CertificateRenewal(QWidget* window, OwnerLookup owner);

    // "Renew Your Certificate...", for the window's Parcelix menu.
    [[nodiscard]] QAction* renewAction() const { return m_renewAction; }

    // From OwnCertificateRenewal::NoticeDays before the own certificate
    // ends, says so with Renew Now and Later, after any other question of
    // the start.
    void offerIfDue();
    // Renews the own certificate for the same key pair, keeps the old one
    // among the earlier own certificates and offers to send the new key file.
    void renew();

signals:
    // The own certificate changed in the store: the contact lists follow.
    void renewed();
    // The user chose to send the new key file ("Email Your Key...").
    void keyFileWanted();

private:
    QWidget* m_window;
    OwnerLookup m_owner;
    QAction* m_renewAction;
};
