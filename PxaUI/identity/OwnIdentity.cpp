#include "identity/OwnIdentity.h"

#include "contactlist/CertificateConcerns.h"
#include "contactlist/ContactCommands.h"
#include "contactlist/ContactDetailsDlg.h"
#include "contactlist/ContactItemData.h"
#include "contactlist/ContactListCalls.h"
#include "contactlist/ContactListItem.h"
#include "AppConstants.h"
#include "identity/IdentityRestore.h"
#include "identity/TokenChoiceDlg.h"
#include "UserPrompts.h"

#include "contacts/ContactNameRules.h"
#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"
#include "contacts/XmlConfig.h"
#include "core/SystemError.h"
#include "identity/IdentityCertificate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QBoxLayout>
#include <QListWidget>
#include <QPushButton>

namespace OwnIdentity {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("OwnIdentity", text);
}


// Why an identity could not be made, in the user's words.
QString creationFailure(const PxaUtils::ErrorInfo& error)
{
    if (error.is(PxaUtils::ErrorCode::InvalidName))
        return tr("A certificate cannot be made for this contact name. Please enter a name of 1 to 64 characters.");
    return tr("Your identity certificate could not be created. Please try again.");
}

// What the user chose in the first-run dialog.
enum class DetailsChoice { Accepted, Cancelled, Restore, Token };
// exec() results of the dialog when "Restore From Backup..." or "Use a key on
// a smart card or token..." was pressed.
constexpr int RestoreChosen = 3;
constexpr int TokenChosen = 4;

// Shows the first-run dialog with `fields` filled in.
DetailsChoice askOwnDetails(QWidget* parent, ContactFields& fields)
{
    ContactDetailsDlg dialog(parent);
    dialog.setWindowTitle(tr("Enter Your Own Contact Information"));
    dialog.setContactName(fields.contactName);
    dialog.setFirstName(fields.firstName);
    dialog.setLastName(fields.lastName);
    dialog.setOrganization(fields.organization);
    dialog.setEMail(fields.email);
    dialog.setComments(fields.comments);
    dialog.setOKEnabled(!fields.contactName.isEmpty());
    // What the identity is for, and while OK cannot be pressed, why not.
    auto* purpose = new QLabel(tr("Your name and key let others send you packages that only you can open. Your "
                                  "private key never leaves this computer or your card."),
                               &dialog);
    purpose->setObjectName(QStringLiteral("PurposeLabel"));
    purpose->setWordWrap(true);
    auto* missing = new QLabel(tr("Enter a contact name to continue."), &dialog);
    missing->setObjectName(QStringLiteral("MissingLabel"));
    missing->setWordWrap(true);
    auto* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("ContactNameLE"));
    const auto showMissing = [missing, nameEdit] { missing->setVisible(nameEdit && nameEdit->text().isEmpty()); };
    if (nameEdit)
        QObject::connect(nameEdit, &QLineEdit::textChanged, missing, showMissing);
    showMissing();
    if (auto* box = qobject_cast<QBoxLayout*>(dialog.layout())) {
        box->insertWidget(0, purpose);
        box->addWidget(missing);
    }
    // Instead of a new identity, the one kept in a key backup.
    auto* restore = new QPushButton(tr("Restore From Backup..."), &dialog);
    restore->setObjectName(QStringLiteral("RestoreButton"));
    restore->setToolTip(tr("Use the key and certificate of a backup made earlier, so that packages made for you "
                           "before open again."));
    if (const auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("OKButton")))
        restore->setStyleSheet(ok->styleSheet());
    if (auto* box = qobject_cast<QBoxLayout*>(dialog.layout())) {
        box->addSpacing(6);
        box->addWidget(restore);
    }
    QObject::connect(restore, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(RestoreChosen); });
    // Instead of a key file, a key that stays on a smart card or token.
    auto* token = new QPushButton(tr("Use a key on a smart card or token..."), &dialog);
    token->setObjectName(QStringLiteral("TokenButton"));
    token->setToolTip(tr("Keep your key on a smart card or security token: packages are opened and signed on "
                         "it, and the private key never leaves it."));
    token->setStyleSheet(restore->styleSheet());
    if (auto* box = qobject_cast<QBoxLayout*>(dialog.layout()))
        box->addWidget(token);
    QObject::connect(token, &QPushButton::clicked, &dialog, [&dialog, &fields] {
        // The name typed so far names a key pair made on the token.
        fields = dialog.fields();
        dialog.done(TokenChosen);
    });
    const int answer = dialog.exec();
    if (answer == RestoreChosen)
        return DetailsChoice::Restore;
    if (answer == TokenChosen)
        return DetailsChoice::Token;
    if (answer != 1)
        return DetailsChoice::Cancelled;
    fields = dialog.fields();
    return DetailsChoice::Accepted;
}

} // namespace

FirstRunResult runFirstRun(QWidget* parent, PxaUtils::ContactList& contactList, PxaUtils::XmlConfig* settings,
                           const QString& contactsFilePath)
{
    {
        QFile file(contactsFilePath);
        // Never over an existing file: a first run starts without one.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return FirstRunResult::ListNotLoaded;
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    std::vector<PxaUtils::ContactRecord> loaded;
    const PxaUtils::ErrorInfo loadResult = contactList.load(loaded, engineText(contactsFilePath));
    if (!loadResult.ok()) {
        QFile::remove(contactsFilePath);
        return FirstRunResult::ListNotLoaded;
    }

    ContactFields fields;
    PxaUtils::CertItem identity;
    for (;;) {
        const DetailsChoice choice = askOwnDetails(parent, fields);
        if (choice == DetailsChoice::Cancelled) {
            QFile::remove(contactsFilePath);
            return FirstRunResult::Cancelled;
        }
        if (choice == DetailsChoice::Token) {
            // A refused or abandoned choice returns to the dialog.
            identity = TokenChoiceDlg::run(parent, fields.contactName);
            if (!identity.certificate())
                continue;
            fields.contactName = qtText(identity.name());
            break;
        }
        if (choice == DetailsChoice::Restore) {
            // A refused or abandoned restore returns to the dialog.
            identity = IdentityRestore::run(parent);
            if (!identity.certificate())
                continue;
            fields = ContactFields{};
            fields.contactName = qtText(identity.name());
            break;
        }
        // The name others will know the user by: without surrounding blanks
        // and without characters that hide or reorder what is shown.
        fields.contactName = qtText(PxaUtils::ContactNameRules::trimmed(engineText(fields.contactName)));
        if (const QString problem = CertificateConcerns::nameProblem(engineText(fields.contactName)); !problem.isEmpty()) {
            UserPrompts::show(parent, QMessageBox::Warning, QString::fromLatin1(AppConstants::ProductName), problem,
                              QMessageBox::Ok, Qt::PlainText);
            continue;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        PxaUtils::Result<PxaUtils::CertItem> made = PxaUtils::CertStore::createIdentity(engineText(fields.contactName));
        QApplication::restoreOverrideCursor();
        if (made) {
            identity = made.take();
            break;
        }
        UserPrompts::show(parent, QMessageBox::Warning, QString::fromLatin1(AppConstants::ProductName),
                          creationFailure(made.error()));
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
    const PxaUtils::ContactRecord* own = nullptr;
    if (!contacts)
        return own;
    for (const PxaUtils::ContactRecord& record : records) {
        const QString name = qtText(record.name());
        const bool isOwner = !ownerName.isEmpty() && name == ownerName;
        auto* item = new ContactListItem(
            QIcon(QString::fromLatin1(isOwner ? ContactListItem::OwnIconPath : ContactListItem::ContactIconPath)),
            name);
        setItemData(item, ContactItemData{std::make_shared<PxaUtils::ContactRecord>(record), isOwner});
        contacts->addItem(item);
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
