#pragma once

#include <QString>

#include <string>

class QListWidget;
class QListWidgetItem;
class QWidget;

namespace PxaUtils {
class CertRef;
class ContactList;
}

// Imports the contact key file at `path` into `list`: reads the certificate,
// refuses a contact that already exists (the same certificate, or a contact
// of the same name ignoring case) with a warning, asks for the contact's
// details, adds the contact to `contactList` and appends its item to `list`.
// True when a contact was added. A file that is not a key file is ignored
// without a message. Used by Add New Contact, by a key file dropped on a
// list and by a key file given on the command line.
[[nodiscard]] bool importKeyFile(const QString& path, QListWidget* list, PxaUtils::ContactList* contactList);

// The same for a certificate at hand (the sender's certificate a signed
// package carries): the checks, the details dialog with the fingerprint, the
// contact list and the item. False for none.
[[nodiscard]] bool importCertificate(const PxaUtils::CertRef& certificate, QListWidget* list,
                                     PxaUtils::ContactList* contactList);

// Shows the details of the contact of `item` for editing (the name read-only)
// and, when the user accepts a change, updates the contact list's entry and
// the item. Nothing happens for an item without a contact. Used by Contact
// Details and by the main window's Edit Your Profile.
void showContactDetails(QWidget* parent, PxaUtils::ContactList* contactList, QListWidgetItem* item);

// The certificate's SHA-256 fingerprint as 64 lower-case hex digits; empty
// for none.
[[nodiscard]] QString fingerprintText(const PxaUtils::CertRef& certificate);

// Engine text and interface text.
[[nodiscard]] inline QString qtText(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}
[[nodiscard]] inline std::u16string engineText(const QString& text)
{
    return text.toStdU16String();
}
