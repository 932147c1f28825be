#pragma once

#include <QString>

#include <vector>

class QListWidget;
class QListWidgetItem;
class QWidget;

namespace PxaUtils {
class ContactList;
class ContactRecord;
class XmlConfig;
}

// The user's own identity: an ordinary contact whose name is the settings'
// "OwnerName", with a self-signed certificate whose private key is in the key
// container named after the owner. These are the flows around it: the first
// run that creates it, recognising it when the lists are filled, and editing
// the profile.
namespace OwnIdentity {

enum class FirstRunResult {
    // The identity is in the store and the contact list, "OwnerName" written.
    Created,
    // The identity was made but could not be stored; "OwnerName" is not
    // written (the next start finds the store and the list out of step).
    NotStored,
    // The user cancelled: the empty contact list file is gone again and
    // nothing was written to the store or the settings.
    Cancelled,
    // The new, empty contact list file could not be created or loaded.
    ListNotLoaded,
};

// The first run, for a data folder without a contact list file: creates
// `contactsFilePath` empty and loads it into `contactList`, asks for the
// user's own contact information ("Enter Your Own Contact Information"),
// creates the identity certificate for the name, adds the contact and writes
// "OwnerName" to `settings` (when there are settings). When the certificate
// cannot be made for the name, the user is told and asked again.
[[nodiscard]] FirstRunResult runFirstRun(QWidget* parent, PxaUtils::ContactList& contactList,
                                         PxaUtils::XmlConfig* settings, const QString& contactsFilePath);

// Fills `contacts` with one item per record, in order (the items hold copies
// of the records). The item whose text equals `ownerName` exactly is marked
// as the owner's and gets the owner's icon. Returns the owner's record among
// `records`, or nullptr when none matches.
const PxaUtils::ContactRecord* fillContactList(QListWidget* contacts,
                                               const std::vector<PxaUtils::ContactRecord>& records,
                                               const QString& ownerName);

// The last owner's item of `contacts`, or else of `recipients`; nullptr when
// neither list holds it.
[[nodiscard]] QListWidgetItem* findOwnerItem(const QListWidget* contacts, const QListWidget* recipients);

// "Edit Your Profile": the details of the owner's item (in either list) for
// editing. Nothing happens when there is no owner's item.
void editProfile(QWidget* parent, PxaUtils::ContactList* contactList, const QListWidget* contacts,
                 const QListWidget* recipients);

} // namespace OwnIdentity
