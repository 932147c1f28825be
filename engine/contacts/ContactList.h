#pragma once

#include "contacts/ContactRecord.h"
#include "core/ErrorInfo.h"

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace PxaUtils {

class DataLock;

// The contact list file "RecipientsList.xml" kept in step with the
// certificate store. The file holds one "Recipient" element per contact under
// the root "Recipients", with the attribute "Name" and the children
// "FirstName", "LastName", "Organization", "Comments" and "EMail"; the
// certificates themselves live in the store and are paired with the entries
// by name. Every change saves the whole file atomically.
//
// Every change takes the data folder's lock (DataLock), reads the file again,
// applies its one change to what is there now and saves: the document in
// memory is never saved over a newer file written by another process.
//
// Usable for add, remove and update only after a load has kept a path and
// found (or made) the root.
class ContactList {
public:
    ContactList() = default;
    ContactList(const ContactList&) = delete;
    ContactList& operator=(const ContactList&) = delete;

    // Reads the file and appends one record per certificate of the store, in
    // store order, each paired with the first entry whose "Name" equals the
    // certificate's display name exactly. Results: ErrorCode::InvalidName for
    // an empty path; a file that does not parse keeps the path but no root,
    // and counts as read (with an empty store load succeeds with no records);
    // ErrorCode::InvalidDatatype when no root can be made; the store's error
    // when it cannot be listed; ErrorCode::InvalidData when a certificate of
    // the store has no entry, and then `records` is emptied, also of what it
    // held before. Entries without a certificate are ignored and stay in the
    // file.
    [[nodiscard]] ErrorInfo load(std::vector<ContactRecord>& records, const std::u16string& path);
    // The same with the list's text given (a repair that could not be saved,
    // RepairReport::unsavedList) in place of the file at `path`.
    [[nodiscard]] ErrorInfo loadText(
        std::vector<ContactRecord>& records, const std::u16string& path, const std::string& text);

    // Adds the record's certificate to the store and its entry at the end of
    // the file, then saves. ErrorCode::InvalidParameter when the store
    // refuses the certificate; ErrorCode::InvalidDatatype when nothing was
    // loaded, the file has become unreadable or the entry cannot be made;
    // ErrorInfo::system(ErrorCode::Success) (a failure without a cause of its
    // own) when the file cannot be saved; the system's error instead of those
    // two where a file could not be written (ErrorCode::DiskFull,
    // ErrorCode::AccessDenied ...). On every failure neither the entry nor a
    // certificate the store did not hold before is left, so the store and the
    // file stay in step; the lock's error when the data folder cannot be
    // locked. A name that is already listed is not refused here; addIfNew
    // refuses duplicates.
    [[nodiscard]] ErrorInfo add(const ContactRecord& record);

    // add, unless the store already holds the certificate or a certificate
    // whose display name equals the new one's ignoring case:
    // ErrorCode::AlreadyExists then. The check and the add happen under one
    // lock, so two imports of the same contact at once cannot both succeed.
    [[nodiscard]] ErrorInfo addIfNew(const ContactRecord& record);

    // Deletes the record's own certificate from the store and the first entry
    // with its name from the file, then saves. ErrorCode::CannotMake when the
    // certificate cannot be deleted (nothing changes; the system's error
    // where a file could not be written); ErrorCode::NotFound when no entry
    // has the name; ErrorCode::AccessDenied for the owner's certificate (see
    // repairOwnerName), which is never removed.
    // A failed save still gives success: the entry left in the file has no
    // certificate any more and is ignored by the next load.
    [[nodiscard]] ErrorInfo remove(const ContactRecord& record);

    // Rewrites the texts of the entry with the record's name: only children
    // that exist are changed, none is created; the name and the certificate
    // stay. ErrorCode::NotFound when no entry has the name;
    // ErrorInfo::system(ErrorCode::Success) when the save fails.
    [[nodiscard]] ErrorInfo update(const ContactRecord& record);

    // The names of the loaded file's entries in the file's order (the order
    // the user sees the contacts in), each once.
    [[nodiscard]] std::vector<std::u16string> namesInFileOrder() const;

    [[nodiscard]] const std::u16string& path() const { return m_path; }
    [[nodiscard]] bool hasRoot() const { return !m_root.empty(); }

private:
    [[nodiscard]] ErrorInfo pair(
        std::vector<ContactRecord>& records, pugi::xml_document& document, bool usable, const std::u16string& path);
    // Replaces the document by the file as it is now (a missing file is an
    // empty list); ErrorCode::InvalidDatatype when it no longer parses.
    [[nodiscard]] ErrorInfo reread();
    [[nodiscard]] ErrorInfo lockAndReread(const DataLock& lock);
    [[nodiscard]] pugi::xml_node findEntry(const std::u16string& name) const;
    [[nodiscard]] bool isOwner(const CertRef& certificate) const;
    [[nodiscard]] bool save() const;

    std::u16string m_path;
    pugi::xml_document m_document;
    pugi::xml_node m_root;
};

} // namespace PxaUtils
