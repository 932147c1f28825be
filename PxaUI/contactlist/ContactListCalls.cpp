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

PxaUtils::ErrorInfo addNewContact(PxaUtils::ContactList* contactList, const PxaUtils::ContactRecord& record)
{
    return contactList ? contactList->addIfNew(record) : PxaUtils::ErrorInfo::system(PxaUtils::ErrorCode::InvalidHandle);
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
