#include "contactlist/ContactListCalls.h"

#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"
#include "core/SystemError.h"

bool addContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record)
{
    if (!contactList)
        return false;
    PxaUtils::ErrorInfo result;
    contactList->add(record, result);
    return result.ok();
}

NewContactResult addNewContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record)
{
    if (!contactList)
        return NewContactResult::Failed;
    PxaUtils::ErrorInfo result;
    contactList->addIfNew(record, result);
    if (result.code() == PxaUtils::ErrorCode::AlreadyExists)
        return NewContactResult::AlreadyExists;
    return result.ok() ? NewContactResult::Added : NewContactResult::Failed;
}

void removeContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record)
{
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
