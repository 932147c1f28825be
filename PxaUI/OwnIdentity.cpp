#include "OwnIdentity.h"

#include "contacts/ContactCommands.h"
#include "contacts/ContactDetailsDlg.h"
#include "contacts/ContactItemData.h"
#include "contacts/ContactListCalls.h"
#include "contacts/ContactListItem.h"
#include "AppConstants.h"
#include "UserPrompts.h"

#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"
#include "contacts/XmlConfig.h"
#include "crypto/IdentityCertificate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QListWidget>

namespace OwnIdentity {
namespace {

// These are free functions without a QObject's tr(), so the translation context is named
// explicitly.
QString tr(const char* text)
{
    return QCoreApplication::translate("OwnIdentity", text);
}


// Why an identity could not be made, in the user's words.
QString creationFailure(const PxaUtils::ErrorInfo& error)
{
    // Code 123 gets its own text because entering another name can help; other codes get the
    // general one.
    if (error.code() == 123)
        return tr("A certificate cannot be made for this contact name. Please enter a name of 1 to 64 characters.");
    return tr("Your identity certificate could not be created. Please try again.");
}

// Shows the first-run dialog with `fields` filled in; true when accepted.
bool askOwnDetails(QWidget* parent, ContactFields& fields)
{
    ContactDetailsDlg dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Enter Your Own Contact Information"));
    dialog.setContactName(fields.contactName);
    dialog.setFirstName(fields.firstName);
    dialog.setLastName(fields.lastName);
    dialog.setOrganization(fields.organization);
    dialog.setEMail(fields.email);
    dialog.setComments(fields.comments);
    dialog.setOKEnabled(!fields.contactName.isEmpty());
    if (dialog.exec() != 1)
        return false;
    fields = dialog.fields();
    return true;
}

} // namespace

FirstRunResult runFirstRun(QWidget* parent, PxaUtils::ContactList& contactList, PxaUtils::XmlConfig* settings,
                           const QString& contactsFilePath)
{
    {
        QFile file(contactsFilePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return FirstRunResult::ListNotLoaded;
    }
    std::vector<PxaUtils::ContactRecord> loaded;
    PxaUtils::ErrorInfo loadResult;
    contactList.load(loaded, engineText(contactsFilePath), loadResult);
    if (!loadResult.ok()) {
        QFile::remove(contactsFilePath);
        return FirstRunResult::ListNotLoaded;
    }

    ContactFields fields;
    PxaUtils::CertItem identity;
    for (;;) {
        if (!askOwnDetails(parent, fields)) {
            QFile::remove(contactsFilePath);
            return FirstRunResult::Cancelled;
        }
        PxaUtils::ErrorInfo error;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        identity = PxaUtils::CertStore::createIdentity(engineText(fields.contactName), &error);
        QApplication::restoreOverrideCursor();
        if (identity.certificate())
            break;
        UserPrompts::show(parent, QMessageBox::Warning, QString::fromLatin1(AppConstants::ProductName), creationFailure(error));
    }

    const PxaUtils::ContactRecord record(engineText(fields.contactName), engineText(fields.firstName),
                                         engineText(fields.lastName), engineText(fields.organization),
                                         engineText(fields.comments), engineText(fields.email), identity);
    if (!addContact(&contactList, record))
        return FirstRunResult::NotStored;
    if (settings)
        settings->setString(PxaUtils::ConfigKey::OwnerName, record.name());
    return FirstRunResult::Created;
}

const PxaUtils::ContactRecord* fillContactList(QListWidget* contacts,
                                               const std::vector<PxaUtils::ContactRecord>& records,
                                               const QString& ownerName)
{
    // Points into `records`, not at the copy held by the item, so the result is valid only while
    // that vector is neither changed nor destroyed.
    const PxaUtils::ContactRecord* own = nullptr;
    if (!contacts)
        return own;
    for (const PxaUtils::ContactRecord& record : records) {
        const QString name = qtText(record.name());
        // The comparison is case-sensitive: "anna" does not match the owner "Anna". An empty owner
        // name matches nothing, not even a record with an empty name.
        const bool isOwner = !ownerName.isEmpty() && name == ownerName;
        auto* item = new ContactListItem(
            QIcon(QString::fromLatin1(isOwner ? ContactListItem::OwnIconPath : ContactListItem::ContactIconPath)),
            name);
        setItemData(item, ContactItemData{std::make_shared<PxaUtils::ContactRecord>(record), isOwner});
        contacts->addItem(item);
        // If several records bear the owner's name, each is marked and the last one is returned.
        if (isOwner)
            own = &record;
    }
    return own;
}

QListWidgetItem* findOwnerItem(const QListWidget* contacts, const QListWidget* recipients)
{
    for (const QListWidget* list : {contacts, recipients}) {
        if (!list)
            continue;
        // Scans to the end of the list, so the last marked row wins, as in fillContactList(): with
        // rows 2 and 5 marked, row 5 is returned. `recipients` is searched only when `contacts`
        // has no marked row.
        QListWidgetItem* found = nullptr;
        for (int row = 0; row < list->count(); ++row)
            if (itemData(list->item(row)).isOwner)
                found = list->item(row);
        if (found)
            return found;
    }
    return nullptr;
}

void editProfile(QWidget* parent, PxaUtils::ContactList* contactList, const QListWidget* contacts,
                 const QListWidget* recipients)
{
    if (QListWidgetItem* item = findOwnerItem(contacts, recipients))
        showContactDetails(parent, contactList, item);
}

} // namespace OwnIdentity
