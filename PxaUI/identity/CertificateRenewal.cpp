#include "identity/CertificateRenewal.h"

#include "AppConstants.h"
#include "UserPrompts.h"
#include "contactlist/CertificateConcerns.h"

#include "certstore/CertificateValidity.h"
#include "contacts/ContactRecord.h"
#include "identity/EarlierOwnCertificates.h"
#include "identity/OwnCertificateRenewal.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QTimer>

namespace {

// How long the note waits while another question is open.
constexpr int BusyRetryMilliseconds = 300;

int64_t validUntil(const PxaUtils::CertRef& certificate)
{
    int64_t notBefore = 0;
    int64_t notAfter = 0;
    (void)PxaUtils::validityPeriod(certificate, notBefore, notAfter);
    return notAfter;
}

// Asks `text` with the buttons `now` and Later (`now` the default); true for `now`.
bool askNowOrLater(QWidget* parent, const QString& text, const QString& now)
{
    UserPrompts::Message question;
    question.icon = QMessageBox::Information;
    question.title = AppConstants::productName();
    question.text = text;
    question.textFormat = Qt::PlainText;
    question.buttons = QMessageBox::NoButton;
    question.customButtons = {{now, QMessageBox::AcceptRole},
                              {CertificateRenewal::tr("Later"), QMessageBox::RejectRole}};
    question.defaultCustom = 0;
    return UserPrompts::current().message(parent, question).customIndex == 0;
}

} // namespace

CertificateRenewal::CertificateRenewal(QWidget* window, OwnerLookup owner)
    : QObject(window)
    , m_window(window)
    , m_owner(std::move(owner))
    , m_renewAction(new QAction(tr("&Renew Your Certificate..."), this))
{
    m_renewAction->setObjectName(QStringLiteral("act_MW_renew_certificate"));
    connect(m_renewAction, &QAction::triggered, this, &CertificateRenewal::renew);
}

void CertificateRenewal::offerIfDue()
{
    const PxaUtils::ContactRecord* own = m_owner();
    if (!own)
        return;
    // Another question of the start (the key's protection) goes first.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(BusyRetryMilliseconds, this, &CertificateRenewal::offerIfDue);
        return;
    }
    const PxaUtils::CertRef& certificate = own->certItem().certificate();
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    if (!PxaUtils::OwnCertificateRenewal::isDue(certificate, now))
        return;
    const QString until = CertificateConcerns::dateText(validUntil(certificate));
    const QString text = (validUntil(certificate) < now
                     ? tr("Your certificate expired on %1: your contacts may no longer encrypt for you.").arg(until)
                     : tr("Your certificate expires on %1: after that your contacts may no longer encrypt for you.")
                           .arg(until))
        + QStringLiteral("\n\n")
        + tr("Renewing it keeps your key, so every package made for you still opens. You can also renew it later "
             "with \"Renew Your Certificate...\" in the Parcelix menu.");
    if (askNowOrLater(m_window, text, tr("Renew Now")))
        renew();
}

void CertificateRenewal::renew()
{
    const PxaUtils::ContactRecord* own = m_owner();
    if (!own)
        return;
    PxaUtils::Result<PxaUtils::CertRef> renewal = PxaUtils::OwnCertificateRenewal::renew(
        own->certItem().certificate(), own->name(), QDateTime::currentSecsSinceEpoch());
    if (!renewal) {
        UserPrompts::show(m_window, QMessageBox::Warning, AppConstants::productName(),
                          tr("Your certificate could not be renewed:\n%1")
                              .arg(QString::fromStdU16String(renewal.error().text())),
                          QMessageBox::Ok, Qt::PlainText);
        return;
    }
    const PxaUtils::CertRef certificate = renewal.take();
    (void)PxaUtils::EarlierOwnCertificates::keep(certificate);
    // The own record now holds the new certificate.
    emit renewed();

    const QString text = tr("Your certificate was renewed (same key, valid until %1).")
                             .arg(CertificateConcerns::dateText(validUntil(certificate)))
        + QStringLiteral("\n\n")
        + tr("Send your new key file to your contacts: importing it updates your certificate with them and keeps "
             "what they noted about you.");
    if (askNowOrLater(m_window, text, tr("Email Your Key...")))
        emit keyFileWanted();
}
