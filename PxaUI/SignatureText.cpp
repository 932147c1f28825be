#include "SignatureText.h"

#include "contactlist/CertificateConcerns.h"
#include "package/PackageSignature.h"

#include <QDateTime>
#include <QLocale>

namespace {

QString warningText(const PxaUtils::SignatureOutcome& outcome, PxaUtils::SignatureWarning warning)
{
    switch (warning) {
    case PxaUtils::SignatureWarning::SigningTimeInFuture:
        return SignatureText::tr("The signing time lies in the future.");
    case PxaUtils::SignatureWarning::SentToCertificateNoLongerKept:
        return SignatureText::tr("It was sent to a certificate of yours that is no longer kept.");
    case PxaUtils::SignatureWarning::WeakSignerKey:
        return SignatureText::tr("The signer's key is weak (%1 bits).").arg(outcome.signerKeyBits);
    case PxaUtils::SignatureWarning::SignerNotValidWhenSigned:
        return SignatureText::tr("The signer's certificate was not valid when it signed.");
    }
    return QString();
}

} // namespace

QString SignatureText::signingDate(const PxaUtils::SignatureOutcome& outcome)
{
    if (!outcome.signingTime)
        return QString();
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(*outcome.signingTime), QLocale::ShortFormat);
}

QString SignatureText::of(const PxaUtils::SignatureOutcome& outcome)
{
    // The signer's name as a contact's is shown: hidden characters visible.
    const QString name = CertificateConcerns::shownName(outcome.signerName);
    const QString fingerprint = QString::fromStdU16String(outcome.fingerprint);
    const QString date = signingDate(outcome);
    QString text;
    switch (outcome.state) {
    case PxaUtils::SignatureState::SignedByContact:
        text = date.isEmpty() ? tr("Signed by %1.").arg(name) : tr("Signed by %1 on %2.").arg(name, date);
        break;
    case PxaUtils::SignatureState::SignedByStranger:
        text = date.isEmpty()
            ? tr("Signed by %1, who is not among your contacts (fingerprint %2).").arg(name, fingerprint)
            : tr("Signed by %1 on %2, who is not among your contacts (fingerprint %3).").arg(name, date, fingerprint);
        break;
    case PxaUtils::SignatureState::SignedWithOtherKey:
        text = date.isEmpty()
            ? tr("Warning: signed in the name of your contact %1, but the sender's key is not the one stored for "
                 "that contact (fingerprint %2). Someone else may have made this package.")
                  .arg(name, fingerprint)
            : tr("Warning: signed in the name of your contact %1 on %2, but the sender's key is not the one stored "
                 "for that contact (fingerprint %3). Someone else may have made this package.")
                  .arg(name, date, fingerprint);
        break;
    case PxaUtils::SignatureState::NotSigned:
        return tr("This package is not signed: its sender cannot be confirmed.");
    }
    if (!outcome.contentChecked)
        text += QLatin1Char(' ') + tr("Not yet checked against the content.");
    for (const PxaUtils::SignatureWarning warning : outcome.warnings)
        text += QLatin1Char(' ') + warningText(outcome, warning);
    return text;
}

bool SignatureText::isWarning(const PxaUtils::SignatureOutcome& outcome)
{
    return outcome.state == PxaUtils::SignatureState::SignedWithOtherKey || !outcome.warnings.empty();
}

QString SignatureText::madeUnsigned()
{
    return tr("The package is not signed: your key was not at hand to sign it.");
}
