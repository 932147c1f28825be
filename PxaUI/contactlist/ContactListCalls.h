#pragma once

namespace PxaUtils {
class ContactList;
class ContactRecord;
class ErrorInfo;
}

// The contact list store's add, remove and update as the contact actions use
// them: a missing store counts as a failure of add; a failed update still
// changes the window.
[[nodiscard]] bool addContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record);
// Adds a contact imported from a key file, unless the store gained the same
// contact meanwhile (checked under the data lock, after the user's dialog):
// success, ErrorCode::AlreadyExists, or the reason it could not be added
// (ErrorCode::InvalidHandle without a store).
[[nodiscard]] PxaUtils::ErrorInfo addNewContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record);
// The reason when the contact could not be removed (it then stays).
[[nodiscard]] PxaUtils::ErrorInfo removeContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record);
void updateContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record);
