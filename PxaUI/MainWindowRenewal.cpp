// Renewing the user's own certificate before it expires: the Parcelix menu's
// "Renew Your Certificate..." and, from 60 days before the end of its
// validity, a note once per start that offers it. The key pair stays: the
// new certificate is self-signed by it, and the old one is kept among the
// earlier own certificates, so every package made for it still opens.

#include "MainWindow.h"

#include "UserPrompts.h"
#include "contactlist/CertificateConcerns.h"
#include "ui_MainWindow.h"

#include "certstore/CertificateValidity.h"
#include "contacts/ContactRecord.h"
#include "identity/EarlierOwnCertificates.h"
#include "identity/OwnCertificateRenewal.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QTimer>

namespace {

QString productName()
{
    return QLatin1String(AppConstants::ProductName);
}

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
    question.title = productName();
    question.text = text;
    question.textFormat = Qt::PlainText;
    question.buttons = QMessageBox::NoButton;
    question.customButtons = {{now, QMessageBox::AcceptRole}, {MainWindow::tr("Later"), QMessageBox::RejectRole}};
    question.defaultCustom = 0;
    return UserPrompts::current().message(parent, question).customIndex == 0;
}

} // namespace

void MainWindow::createRenewalAction()
{
    renewCertificateAction = new QAction(tr("&Renew Your Certificate..."), this);
    renewCertificateAction->setObjectName(QStringLiteral("act_MW_renew_certificate"));
    // Right after "Back Up Your Key...".
    const QList<QAction*> parcelixActions = ui->menuContacts->actions();
    const qsizetype backUp = parcelixActions.indexOf(backUpKeyAction);
    ui->menuContacts->insertAction(parcelixActions.value(backUp + 1), renewCertificateAction);
    connect(renewCertificateAction, &QAction::triggered, this, &MainWindow::on_RenewCertificate);
}

void MainWindow::offerRenewalIfDue()
{
    if (!ownRecord)
        return;
    // Another question of the start (the key's protection) goes first.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(BusyRetryMilliseconds, this, &MainWindow::offerRenewalIfDue);
        return;
    }
    const PxaUtils::CertRef& certificate = ownRecord->certItem().certificate();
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
    if (askNowOrLater(this, text, tr("Renew Now")))
        on_RenewCertificate();
}

void MainWindow::on_RenewCertificate()
{
    if (!ownRecord)
        return;
    PxaUtils::Result<PxaUtils::CertRef> renewal = PxaUtils::OwnCertificateRenewal::renew(
        ownRecord->certItem().certificate(), ownRecord->name(), QDateTime::currentSecsSinceEpoch());
    if (!renewal) {
        UserPrompts::show(this, QMessageBox::Warning, productName(),
                          tr("Your certificate could not be renewed:\n%1")
                              .arg(QString::fromStdU16String(renewal.error().text())),
                          QMessageBox::Ok, Qt::PlainText);
        return;
    }
    const PxaUtils::CertRef renewed = renewal.take();
    (void)PxaUtils::EarlierOwnCertificates::keep(renewed);
    // The own record now holds the new certificate; the lists follow.
    refreshContacts();

    const QString text = tr("Your certificate was renewed (same key, valid until %1).")
                    .arg(CertificateConcerns::dateText(validUntil(renewed)))
        + QStringLiteral("\n\n")
        + tr("Send your new key file to your contacts: importing it updates your certificate with them and keeps "
             "what they noted about you.");
    if (askNowOrLater(this, text, tr("Email Your Key...")))
        on_EMailKey();
}
