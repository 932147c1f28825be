#pragma once

#include <vector>

class QListWidget;

namespace PxaUtils {
class ContactRecord;
}

// Brings the contacts and recipients lists up to date with the records as
// they are now read from the contact data, keeping the user's choice: an
// item that still shows a contact of the records (same name, same
// certificate) keeps its place, its selection and its list and gets the
// record as it is now; the other items go, and new contacts join the
// contacts list.
namespace ContactListSync {

// `own` is the user's own record among `records` (none without one).
void follow(QListWidget* contacts, QListWidget* recipients, const std::vector<PxaUtils::ContactRecord>& records,
            const PxaUtils::ContactRecord* own);

} // namespace ContactListSync
