#pragma once

// What the window tells and asks about a contact's certificate before it is
// added or encrypted for: a weak key, a certificate outside its validity
// period, a name that looks like a contact's already there. Each question
// defaults to No, since going on is the choice that can hurt. The same
// judgement marks the contacts in both lists, and every name the window
// shows goes through shownName() so that hidden characters show.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace PxaUtils {
class CertRef;
class ContactRecord;
}

namespace CertificateConcerns {

// `name` with its hidden characters written as "<U+202E>".
[[nodiscard]] QString shownName(const std::u16string& name);

// Why a new contact name (a key file's, one typed for the own identity) is
// refused: empty, a control character, an invisible format character (named
// as "U+200B"); empty when the name may be used. Leading and trailing white
// space does not count (see ContactNameRules::trimmed).
[[nodiscard]] QString nameProblem(const std::u16string& name);

// The day of a Unix time (UTC) in the locale's short form.
[[nodiscard]] QString dateText(int64_t when);

// "This certificate expired on DATE." / "This certificate is valid only from
// DATE."; empty while the certificate is valid at `now`.
[[nodiscard]] QString validityConcern(const PxaUtils::CertRef& certificate, int64_t now);
// "The key of this certificate is weak (N bits): others may be able to read
// what you send to it."; empty for a strong key.
[[nodiscard]] QString weakKeyConcern(const PxaUtils::CertRef& certificate);

// The text a list shows for a contact: the shown name, with "(expired)" or
// "(not valid yet)" after it when the certificate is outside its validity.
[[nodiscard]] QString listText(const PxaUtils::ContactRecord& record, int64_t now);

// A warning question with Yes and No, No the default; true for Yes.
[[nodiscard]] bool askAnyway(QWidget* parent, const QString& text);

// Asks once about the recipients whose keys are weak or whose certificates
// are outside their validity, naming each; true when there are none or the
// user chose to encrypt for them anyway.
[[nodiscard]] bool confirmRecipients(QWidget* parent, const std::vector<const PxaUtils::ContactRecord*>& recipients);

// Refuses, with a message, a certificate whose name has hidden characters or
// whose key is too weak to use; true when it was refused.
[[nodiscard]] bool refuseImport(QWidget* parent, const PxaUtils::CertRef& certificate);
// Asks about a weak key, a certificate outside its validity period and a name
// that looks like a stored contact's (both names shown with the code points
// where they differ); true when the import may go on.
[[nodiscard]] bool confirmImport(QWidget* parent, const PxaUtils::CertRef& certificate);

} // namespace CertificateConcerns
