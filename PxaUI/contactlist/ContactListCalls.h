#pragma once

namespace PxaUtils {
class ContactList;
class ContactRecord;
}

// The contact list store's add, remove and update as the contact actions use
// them: a missing store counts as a failure, and only add's outcome matters
// to the callers (a failed remove or update still changes the window).
[[nodiscard]] bool addContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record);
// Adds a contact imported from a key file, unless the store gained the same
// contact meanwhile (checked under the data lock, after the user's dialog).
enum class NewContactResult { Added, AlreadyExists, Failed };
[[nodiscard]] NewContactResult addNewContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record);
void removeContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record);
void updateContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record);
