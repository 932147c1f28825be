#pragma once

#include "Console.h"
#include "UserData.h"

#include <functional>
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
class NewIdentity {
public:
    // `doing` completes "an identity cannot be ... beside them" ("created",
    // "restored"). Returns ExitSuccess, or prints the reason and fails.
    int prepare(Console& console, const std::string& doing);
    // Prints the message and removes the new contact list.
    int abandon(Console& console, const std::string& message, const std::string& hint = std::string());
    // Adds `own` to the contact list and sets "OwnerName". On failure prints,
    // takes back what it did (calling `undoAdd` when the contact could not be
    // added) and fails.
    int record(Console& console, const PxaUtils::ContactRecord& own, const std::function<void()>& undoAdd = {});

private:
    UserData m_data;
};

} // namespace PxaCli
