#include "contactlist/CertificateConcerns.h"

#include "AppConstants.h"
#include "UserPrompts.h"

#include "certstore/CertStore.h"
#include "certstore/CertificateValidity.h"
#include "certstore/KeyStrength.h"
#include "contacts/ContactNameRules.h"
#include "contacts/ContactRecord.h"
#include "contacts/ImportReview.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

namespace {

// tr() for the free functions of this file.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(CertificateConcerns)
};

} // namespace

namespace CertificateConcerns {

namespace {

QString product()
{
    return QString::fromLatin1(AppConstants::ProductName);
}

void refuse(QWidget* parent, const QString& text)
{
    UserPrompts::show(parent, QMessageBox::Warning, product(), text, QMessageBox::Ok, Qt::PlainText);
}

// "\"NAME\" (U+0412 U+043E)": the name as shown and where it differs from the other.
QString withDifference(const std::u16string& name, const std::u16string& other)
{
    QString text = QStringLiteral("\"") + shownName(name) + QStringLiteral("\"");
    const std::string differing = PxaUtils::ContactNameRules::differingCodePoints(name, other);
    if (!differing.empty())
        text += QStringLiteral(" (") + QString::fromStdString(differing) + QStringLiteral(")");
    return text;
}

} // namespace

QString nameProblem(const std::u16string& name)
{
    const PxaUtils::ContactNameRules::NameCheck check = PxaUtils::ContactNameRules::checkNewName(name);
    const QString character = QStringLiteral("U+%1").arg(static_cast<uint>(check.character), 4, 16, QLatin1Char('0')).toUpper();
    switch (check.problem) {
    case PxaUtils::ContactNameRules::NameProblem::None: break;
    case PxaUtils::ContactNameRules::NameProblem::Empty: return Texts::tr("The name is empty.");
    case PxaUtils::ContactNameRules::NameProblem::ControlCharacter:
        return Texts::tr("The name contains the control character %1.").arg(character);
    case PxaUtils::ContactNameRules::NameProblem::InvisibleCharacter:
        return Texts::tr("The name contains the invisible character %1, which can hide or reorder what is shown.")
            .arg(character);
    }
    return QString();
}

namespace {

int64_t now()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

QString dateText(int64_t when)
{
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(when, Qt::UTC).date(), QLocale::ShortFormat);
}

QString shownName(const std::u16string& name)
{
    return QString::fromStdU16String(PxaUtils::ContactNameRules::visibleName(name));
}

QString validityConcern(const PxaUtils::CertRef& certificate, int64_t at)
{
    if (!certificate)
        return QString();
    int64_t notBefore = 0;
    int64_t notAfter = 0;
    if (!PxaUtils::validityPeriod(certificate, notBefore, notAfter))
        return Texts::tr("The validity dates of this certificate cannot be read.");
    if (at < notBefore)
        return Texts::tr("This certificate is valid only from %1.").arg(dateText(notBefore));
    if (at > notAfter)
        return Texts::tr("This certificate expired on %1.").arg(dateText(notAfter));
    return QString();
}

QString weakKeyConcern(const PxaUtils::CertRef& certificate)
{
    const int bits = PxaUtils::rsaKeyBits(certificate);
    if (!certificate || PxaUtils::keyStrength(bits) == PxaUtils::KeyStrength::Strong)
        return QString();
    return Texts::tr("The key of this certificate is weak (%1 bits): others may be able to read what you send to it.")
        .arg(bits);
}

QString listText(const PxaUtils::ContactRecord& record, int64_t at)
{
    const QString name = shownName(record.name());
    const PxaUtils::CertRef& certificate = record.certItem().certificate();
    if (!certificate)
        return name;
    switch (PxaUtils::validityAt(certificate, at)) {
    case PxaUtils::Validity::Valid: return name;
    case PxaUtils::Validity::Expired: return Texts::tr("%1 (expired)").arg(name);
    case PxaUtils::Validity::NotYetValid: return Texts::tr("%1 (not valid yet)").arg(name);
    }
    return name;
}

bool askAnyway(QWidget* parent, const QString& text)
{
    UserPrompts::Message question;
    question.icon = QMessageBox::Warning;
    question.title = product();
    question.text = text;
    question.textFormat = Qt::PlainText;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.defaultButton = QMessageBox::No;
    return UserPrompts::current().message(parent, question).standard == QMessageBox::Yes;
}

bool confirmRecipients(QWidget* parent, const std::vector<const PxaUtils::ContactRecord*>& recipients)
{
    const int64_t at = now();
    QStringList concerns;
    for (const PxaUtils::ContactRecord* record : recipients) {
        if (!record)
            continue;
        const PxaUtils::CertRef& certificate = record->certItem().certificate();
        for (const QString& concern : {weakKeyConcern(certificate), validityConcern(certificate, at)})
            if (!concern.isEmpty())
                concerns.append(shownName(record->name()) + QStringLiteral(": ") + concern);
    }
    if (concerns.isEmpty())
        return true;
    return askAnyway(parent, concerns.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
                                 + Texts::tr("Encrypt for these recipients anyway?"));
}

bool refuseImport(QWidget* parent, const PxaUtils::CertRef& certificate)
{
    const std::u16string name = PxaUtils::CertStore::displayName(certificate);
    if (const QString problem = nameProblem(name); !problem.isEmpty()) {
        refuse(parent, problem);
        return true;
    }
    const int bits = PxaUtils::rsaKeyBits(certificate);
    if (PxaUtils::keyStrength(bits) == PxaUtils::KeyStrength::TooWeak) {
        refuse(parent, Texts::tr("The key of this certificate is too weak (%1 bits): Parcelix needs at least %2 bits.")
                           .arg(bits)
                           .arg(PxaUtils::MinimumKeyBits));
        return true;
    }
    return false;
}

bool confirmImport(QWidget* parent, const PxaUtils::CertRef& certificate)
{
    const QString anyway = QLatin1Char(' ') + Texts::tr("Add it anyway?");
    if (const QString weak = weakKeyConcern(certificate); !weak.isEmpty() && !askAnyway(parent, weak + anyway))
        return false;
    const int64_t at = now();
    if (const QString validity = validityConcern(certificate, at); !validity.isEmpty() && !askAnyway(parent, validity + anyway))
        return false;
    const std::u16string name = PxaUtils::CertStore::displayName(certificate);
    const PxaUtils::ImportReview review = PxaUtils::reviewImport(certificate, at);
    if (!review.lookAlike.empty()) {
        const QString text = Texts::tr("The name %1 looks like the contact %2.")
                                 .arg(withDifference(name, review.lookAlike), withDifference(review.lookAlike, name));
        if (!askAnyway(parent, text + anyway))
            return false;
    }
    return true;
}

} // namespace CertificateConcerns
