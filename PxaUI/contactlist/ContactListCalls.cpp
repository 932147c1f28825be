#include "contactlist/ContactListCalls.h"

#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"
#include "core/SystemError.h"

bool addContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record)
{
    if (!contactList)
        return false;
    return contactList->add(record).ok();
}

NewContactResult addNewContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record)
{
    if (!contactList)
        return NewContactResult::Failed;
    const PxaUtils::ErrorInfo result = contactList->addIfNew(record);
    if (result.code() == PxaUtils::ErrorCode::AlreadyExists)
        return NewContactResult::AlreadyExists;
    return result.ok() ? NewContactResult::Added : NewContactResult::Failed;
}

void removeContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record)
{
    if (contactList)
        (void)contactList->remove(record);
}

void updateContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record)
{
    if (contactList)
        (void)contactList->update(record);
}
