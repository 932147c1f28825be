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

NewContactResult addNewContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record,
                               PxaUtils::ErrorInfo* failure)
{
    if (!contactList)
        return NewContactResult::Failed;
    const PxaUtils::ErrorInfo result = contactList->addIfNew(record);
    if (result.code() == PxaUtils::ErrorCode::AlreadyExists)
        return NewContactResult::AlreadyExists;
    if (!result.ok() && failure)
        *failure = result;
    return result.ok() ? NewContactResult::Added : NewContactResult::Failed;
}

PxaUtils::ErrorInfo removeContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record)
{
    return contactList ? contactList->remove(record) : PxaUtils::ErrorInfo();
}

void updateContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record)
{
    if (contactList)
        (void)contactList->update(record);
}
