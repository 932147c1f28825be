#pragma once

namespace PxaUtils {
class ContactList;
class ContactRecord;
}

// The contact list store's add, remove and update as the contact actions use
// them: a missing store counts as a failure, and only add's outcome matters
// to the callers (a failed remove or update still changes the window).
[[nodiscard]] bool addContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record);
void removeContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record);
void updateContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record);
