#include "contactlist/ContactCommands.h"

#include "contactlist/CertificateConcerns.h"
#include "contactlist/ContactDetailsDlg.h"
#include "contactlist/ContactItemData.h"
#include "contactlist/ContactListCalls.h"
#include "contactlist/ContactListItem.h"
#include "AppConstants.h"
#include "UserPrompts.h"
#include "platform/SystemReason.h"

#include "contacts/ContactRecord.h"
#include "certstore/CertStore.h"
#include "certstore/CertificateEmail.h"
#include "certstore/CertificateFile.h"
#include "certstore/CertificateValidity.h"
#include "contacts/ContactCertificateUpdate.h"
#include "core/ErrorInfo.h"
#include "core/SystemError.h"

#include <QCoreApplication>
#include <QIcon>
#include <QListWidget>

namespace {

// tr() for the free functions of this file, in the translation context of
// the contact actions, whose texts these are.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(ContactActionMan)
};


} // namespace

bool importKeyFile(const QString& path, QListWidget* list, PxaUtils::ContactList* contactList)
{
    if (path.isEmpty())
        return false;
    const PxaUtils::CertRef certificate
        = PxaUtils::CertStore::readCertificateFile(engineText(path)).valueOr(PxaUtils::CertRef());
    // A file chosen by mistake (or damaged) is said to be one, rather than
    // the choice seeming to do nothing.
    if (!certificate) {
        UserPrompts::show(list, QMessageBox::Warning, QString::fromLatin1(AppConstants::ProductName),
                          Texts::tr("This file holds no certificate that Parcelix can use."));
        return false;
    }
    return importCertificate(certificate, list, contactList);
}

bool importCertificate(const PxaUtils::CertRef& certificate, QListWidget* list, PxaUtils::ContactList* contactList)
{
    // Without the contact list there is nowhere to add the contact.
    if (!certificate || !list || !contactList)
        return false;
    switch (PxaUtils::CertStore::checkKeyFileCertificate(certificate)) {
    case PxaUtils::CertStore::KeyFileProblem::None:
        break;
    case PxaUtils::CertStore::KeyFileProblem::NameCannotBeShown:
        UserPrompts::show(list, QMessageBox::Warning, QString::fromLatin1(AppConstants::ProductName),
                          Texts::tr("This key file's name contains characters that cannot be shown."));
        return false;
    case PxaUtils::CertStore::KeyFileProblem::NotRsaKey:
        UserPrompts::show(list, QMessageBox::Warning, QString::fromLatin1(AppConstants::ProductName),
                          Texts::tr("This key file does not hold an RSA key; Parcelix cannot encrypt for it."));
        return false;
    }
    if (CertificateConcerns::refuseImport(list, certificate))
        return false;
    const PxaUtils::CertItem certItem(certificate, PxaUtils::CertStore::displayName(certificate));

    // A contact's renewed certificate for the same key takes the stored
    // one's place; the contact keeps its details, and the lists follow the
    // store's change.
    if (const PxaUtils::CertRef stored = PxaUtils::ContactCertificateUpdate::renewedFrom(certificate)) {
        const QString name = CertificateConcerns::shownName(certItem.name());
        if (!PxaUtils::ContactCertificateUpdate::apply(stored, certificate).ok()) {
            UserPrompts::show(list, QMessageBox::Warning, QString::fromLatin1(AppConstants::ProductName),
                              Texts::tr("The certificate of %1 could not be updated.").arg(name), QMessageBox::Ok,
                              Qt::PlainText);
            return false;
        }
        int64_t notBefore = 0;
        int64_t notAfter = 0;
        (void)PxaUtils::validityPeriod(certificate, notBefore, notAfter);
        const QString until = CertificateConcerns::dateText(notAfter);
        UserPrompts::show(list, QMessageBox::Information, QString::fromLatin1(AppConstants::ProductName),
                          Texts::tr("Updated the certificate of %1 (same key, valid until %2).").arg(name, until),
                          QMessageBox::Ok, Qt::PlainText);
        return false;
    }

    const auto refuseDuplicate = [list] {
        UserPrompts::show(list, QMessageBox::Warning, QString::fromLatin1(AppConstants::ProductName),
                          Texts::tr("Contact already exists. Please select another contact key file."));
        return false;
    };
    if (PxaUtils::CertStore::findDuplicate(certificate))
        return refuseDuplicate();
    if (!CertificateConcerns::confirmImport(list, certificate))
        return false;

    ContactDetailsDlg dialog(list);
    dialog.setWindowTitle(Texts::tr("Add Contact Details"));
    dialog.setContactName(qtText(certItem.name()));
    // The address the certificate names, for the user to keep or change.
    dialog.setEMail(qtText(PxaUtils::certificateEmail(certificate)));
    dialog.setOKEnabled(true);
    dialog.setContactNameReadOnly(true);
    dialog.setFingerprint(fingerprintText(certificate));
    if (dialog.exec() != 1)
        return false;

    const ContactFields fields = dialog.fields();
    auto record = std::make_shared<PxaUtils::ContactRecord>(
        engineText(fields.contactName), engineText(fields.firstName), engineText(fields.lastName),
        engineText(fields.organization), engineText(fields.comments), engineText(fields.email), certItem);
    // Another process may have added the contact while the dialog was open.
    const PxaUtils::ErrorInfo added = addNewContact(contactList, *record);
    if (added.code() == PxaUtils::ErrorCode::AlreadyExists)
        return refuseDuplicate();
    if (!added.ok()) {
        // Nothing of the contact was kept; the user learns why (a full disk,
        // a data folder that cannot be written).
        UserPrompts::show(list, QMessageBox::Warning, QString::fromLatin1(AppConstants::ProductName),
                          Texts::tr("The contact \"%1\" could not be added (%2).")
                              .arg(CertificateConcerns::shownName(record->name()), SystemReason::of(added)),
                          QMessageBox::Ok, Qt::PlainText);
        return false;
    }

    auto* item = new ContactListItem(QIcon(QString::fromLatin1(ContactListItem::ContactIconPath)),
                                     qtText(record->name()));
    setItemData(item, ContactItemData{record, false});
    list->addItem(item);

    UserPrompts::show(list->parentWidget(), QMessageBox::Information, QString::fromLatin1(AppConstants::ProductName),
                      Texts::tr("Contact added successfully."));
    return true;
}

void showContactDetails(QWidget* parent, PxaUtils::ContactList* contactList, QListWidgetItem* item)
{
    if (!item)
        return;
    const ContactItemData data = itemData(item);
    if (!data.record)
        return;
    const PxaUtils::ContactRecord& record = *data.record;

    ContactDetailsDlg dialog(parent);
    dialog.setWindowTitle(QCoreApplication::translate("ContactDetailsDlg", "Contact details for - ")
                          + CertificateConcerns::shownName(record.name()));
    // Shown with its hidden characters visible; the record keeps its own name.
    dialog.setContactName(CertificateConcerns::shownName(record.name()));
    dialog.setFirstName(qtText(record.firstName()));
    dialog.setLastName(qtText(record.lastName()));
    dialog.setOrganization(qtText(record.organization()));
    dialog.setEMail(qtText(record.email()));
    dialog.setComments(qtText(record.comments()));
    dialog.setFingerprint(fingerprintText(record.certItem().certificate()));
    dialog.setContactNameReadOnly(true);
    dialog.setEditMode(true);
    dialog.setOKEnabled(false);
    if (dialog.exec() != 1)
        return;

    // The name stays the record's own: it is the contact's key and the
    // certificate's common name.
    const ContactFields fields = dialog.fields();
    auto updated = std::make_shared<PxaUtils::ContactRecord>(
        record.name(), engineText(fields.firstName), engineText(fields.lastName),
        engineText(fields.organization), engineText(fields.comments), engineText(fields.email),
        record.certItem());
    updateContact(contactList, *updated);
    setItemData(item, ContactItemData{updated, data.isOwner});
}

QString fingerprintText(const PxaUtils::CertRef& certificate)
{
    return QString::fromStdString(certificate.sha256Hex());
}
