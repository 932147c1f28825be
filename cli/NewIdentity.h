#pragma once

#include "Console.h"
#include "UserData.h"

#include "contacts/DataLock.h"

#include <functional>
#include <optional>
#include <string>

namespace PxaUtils {
class ContactRecord;
}

namespace PxaCli {

// The steps that give a data home without an identity its first one, shared
// by init and restore: refuse when an identity or contacts exist, start the
// contact list as an empty file (as the program's first run does), then record
// the user's own contact and "OwnerName". Any failure after the list file was
// made removes it again, so the next attempt starts from a clean data home.
// The data folder stays locked from prepare to the end, so two commands
// cannot both give the data home an identity.
class NewIdentity {
public:
    // `doing` completes "an identity cannot be ... beside them" ("created",
    // "restored"). Returns ExitSuccess, or prints the reason and fails.
    int prepare(Console& console, const std::string& doing);
    // The two halves of prepare: the refusal, which changes nothing in the
    // data home, then the new contact list.
    int check(Console& console, const std::string& doing);
    int start(Console& console);
    // Prints the message and removes the new contact list.
    int abandon(Console& console, const std::string& message, const std::string& hint = std::string());
    // Sets "OwnerName" (record does so itself when it was not called before).
    int nameOwner(Console& console, const std::u16string& name);
    // Sets "OwnerName", then adds `own` to the contact list. On failure
    // prints, takes back what it did (calling `undoAdd` when the contact
    // could not be added) and fails.
    int record(Console& console, const PxaUtils::ContactRecord& own, const std::function<void()>& undoAdd = {});

private:
    std::optional<PxaUtils::DataLock> m_lock;
    UserData m_data;
    bool m_ownerNamed = false;
};

// The notice that a new identity's private key went to a plain file because
// no desktop keyring took its secret.
[[nodiscard]] std::string unprotectedKeyWarning();

} // namespace PxaCli
