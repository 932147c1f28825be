#include "contactlist/RepairNotice.h"

#include "AppConstants.h"
#include "UserPrompts.h"
#include "platform/SystemReason.h"

#include "certstore/CertStore.h"
#include "contacts/ContactRepair.h"

#include <QCoreApplication>
#include <QDir>

namespace RepairNotice {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("RepairNotice", text);
}

QString fromEngine(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

} // namespace

void show(QWidget* parent, const PxaUtils::RepairReport& report)
{
    QStringList lines;
    for (const std::u16string& name : report.relisted)
        lines << tr("The certificate store's index had lost the certificate of \"%1\", which is listed in the store again.")
                     .arg(fromEngine(name));
    for (const std::u16string& name : report.listedAgain)
        lines << tr("The contact \"%1\" was missing from the contact list and is listed again.").arg(fromEngine(name));
    for (const std::u16string& name : report.dropped)
        lines << tr("The contact list entry \"%1\" had no certificate any more and was taken out of the list.")
                     .arg(fromEngine(name));
    for (const std::u16string& file : report.quarantined)
        lines << tr("A certificate whose name cannot be shown was moved out of the certificate store to %1.")
                     .arg(QDir::toNativeSeparators(fromEngine(file)));
    if (!report.listMovedTo.empty())
        lines << tr("The certificate store holds none of the contact list's certificates; the list was moved to %1.")
                     .arg(QDir::toNativeSeparators(fromEngine(report.listMovedTo)));
    QStringList unreadable;
    for (const PxaUtils::CertStore::UnreadableCertificate& file : report.unreadable)
        unreadable << tr("The certificate file %1 cannot be read (%2). Its contact stays in the contact list and "
                         "is shown again once the file can be read.")
                          .arg(QDir::toNativeSeparators(fromEngine(file.path)), QString::fromStdString(file.reason));
    if (!unreadable.isEmpty())
        UserPrompts::show(parent, QMessageBox::Warning, AppConstants::productName(), unreadable.join(QLatin1Char('\n')),
                          QMessageBox::Ok, Qt::PlainText);
    if (report.unsaved) {
        UserPrompts::show(parent, QMessageBox::Warning, AppConstants::productName(),
                          tr("Parcelix found its contact list and its certificate store out of step, but its data "
                             "folder %1 cannot be written (%2): the contacts are shown repaired for this run only, "
                             "and the repair was not saved.")
                              .arg(QDir::toNativeSeparators(AppConstants::dataFolderPath()),
                                   SystemReason::of(report.saveError)),
                          QMessageBox::Ok, Qt::PlainText);
        return;
    }
    if (lines.isEmpty())
        return;
    UserPrompts::show(parent, QMessageBox::Information, AppConstants::productName(),
                      tr("Parcelix found its contact list and its certificate store out of step and repaired them. "
                         "No certificate was deleted.\n\n")
                          + lines.join(QLatin1Char('\n')),
                      QMessageBox::Ok, Qt::PlainText);
}

} // namespace RepairNotice
