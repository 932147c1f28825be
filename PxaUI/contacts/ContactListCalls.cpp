#include "contacts/ContactListCalls.h"

#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"

bool addContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record)
{
    if (!contactList)
        return false;
    PxaUtils::ErrorInfo result;
    contactList->add(record, result);
    return result.ok();
}

void removeContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record)
{
    // The store's call needs somewhere to report; the outcome ends here.
    PxaUtils::ErrorInfo result;
    if (contactList)
        contactList->remove(record, result);
}

void updateContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record)
{
    PxaUtils::ErrorInfo result;
    if (contactList)
        contactList->update(record, result);
}
