#include "contacts/ContactList.h"

#include "contacts/ContactListFormat.h"
#include "contacts/DataLock.h"
#include "contacts/OwnerName.h"
#include "contacts/XmlConfig.h"
#include "contacts/XmlDocumentIo.h"
#include "core/SystemError.h"
#include "core/Utf.h"
#include "certstore/StoreFiles.h"
#include "certstore/CertStore.h"

#include <unistd.h>

namespace PxaUtils {

namespace {

using namespace ContactListFormat;

std::u16string childText(const pugi::xml_node& entry, const char* name)
{
    return fromUtf8(entry.child(name).text().get());
}

ContactRecord recordFromEntry(const pugi::xml_node& entry, const CertItem& item)
{
    return ContactRecord(fromUtf8(entry.attribute(NameAttribute).value()), childText(entry, FirstName),
        childText(entry, LastName), childText(entry, Organization), childText(entry, Comments), childText(entry, EMail),
        item);
}

// The five texts of a record in the order their children are written.
struct Field {
    const char* element;
    const std::u16string& (ContactRecord::*text)() const;
};
constexpr Field Fields[] = {
    { FirstName, &ContactRecord::firstName },
    { LastName, &ContactRecord::lastName },
    { Organization, &ContactRecord::organization },
    { Comments, &ContactRecord::comments },
    { EMail, &ContactRecord::email },
};

// The system's error where a file could not be written or removed (no
// space, permission, not a regular file, a folder in the way), so the user
// learns the cause; otherwise (`fallback`, 2), the list's own result.
ErrorInfo causeOr(const ErrorInfo& error, uint32_t fallback)
{
    static constexpr uint32_t FileCauses[] = { ErrorCode::DiskFull, ErrorCode::AccessDenied, ErrorCode::WriteProtect,
        ErrorCode::PathNotFound, ErrorCode::Directory, ErrorCode::IoDevice, ErrorCode::FileTooLarge,
        ErrorCode::TooManyOpenFiles, ErrorCode::FilenameTooLong };
    if (error.category() == CategorySystem)
        for (const uint32_t code : FileCauses)
            if (error.code() == code)
                return ErrorInfo(code, CategorySystem);
    return ErrorInfo(fallback, CategorySystem);
}

} // namespace

void ContactList::load(std::vector<ContactRecord>& records, const std::u16string& path, ErrorInfo& result)
{
    if (path.empty()) {
        result = ErrorInfo(ErrorCode::InvalidName, CategorySystem);
        return;
    }
    // Under the lock the file and the store are read as one change left them.
    const DataLock lock(folderOfPath(path));

    pugi::xml_document document;
    // A file that does not parse counts as read; the pairing then finds no
    // entries, which fails the load as soon as the store holds a certificate.
    const bool usable = loadXmlDocument(path, document).ok();
    pair(records, document, usable, path, result);
}

void ContactList::loadText(
    std::vector<ContactRecord>& records, const std::u16string& path, const std::string& text, ErrorInfo& result)
{
    if (path.empty()) {
        result = ErrorInfo(ErrorCode::InvalidName, CategorySystem);
        return;
    }
    const DataLock lock(folderOfPath(path));
    pugi::xml_document document;
    const pugi::xml_parse_status status = document.load_buffer(text.data(), text.size()).status;
    pair(records, document, status == pugi::status_ok || status == pugi::status_no_document_element, path, result);
}

void ContactList::pair(std::vector<ContactRecord>& records, pugi::xml_document& document, bool usable,
    const std::u16string& path, ErrorInfo& result)
{
    m_document = std::move(document);
    m_root = pugi::xml_node();
    if (usable) {
        m_root = m_document.child(RootName);
        if (m_root.empty())
            m_root = m_document.append_child(RootName);
        if (m_root.empty()) {
            result = ErrorInfo(ErrorCode::InvalidDatatype, CategorySystem);
            return;
        }
    } else {
        // An unreadable file: nothing in it can be paired, and without a root
        // nothing will ever be written over it.
        m_document.reset();
    }
    m_path = path;

    std::vector<CertItem> items;
    result = CertStore::listStoreItems(items);
    if (!result.ok() || items.empty())
        return;

    size_t paired = 0;
    for (const CertItem& item : items) {
        const pugi::xml_node entry = findEntry(item.name());
        if (entry.empty())
            continue;
        records.push_back(recordFromEntry(entry, item));
        ++paired;
    }
    if (paired != items.size()) {
        records.clear();
        result = ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    }
}

std::vector<std::u16string> ContactList::namesInFileOrder() const
{
    std::vector<std::u16string> names;
    for (pugi::xml_node child = m_root.first_child(); child; child = child.next_sibling())
        if (const pugi::xml_attribute name = child.attribute(NameAttribute))
            names.push_back(fromUtf8(name.value()));
    return names;
}

bool ContactList::isOwner(const CertRef& certificate) const
{
    // The owner as every front end finds it: the settings file beside the
    // list names the preferred one among the user's own certificates.
    XmlConfig settings;
    if (!m_path.empty())
        (void)settings.load(folderOfPath(m_path) + u"/PxaCfg.xml");
    const CertRef owner = findOwnerCertificate(settings.getString(ConfigKey::OwnerName));
    return owner && certificate && CertStore::sameCertificate(owner, certificate);
}

pugi::xml_node ContactList::findEntry(const std::u16string& name) const
{
    if (m_root.empty())
        return pugi::xml_node();
    const std::string wanted = toUtf8(name);
    for (pugi::xml_node child = m_root.first_child(); child; child = child.next_sibling()) {
        const pugi::xml_attribute attribute = child.attribute(NameAttribute);
        if (attribute && wanted == attribute.value())
            return child;
    }
    return pugi::xml_node();
}

bool ContactList::save() const
{
    return !m_root.empty() && saveXmlDocument(m_document, m_path);
}

bool ContactList::reread(ErrorInfo& result)
{
    if (m_path.empty()) {
        result = ErrorInfo(ErrorCode::InvalidDatatype, CategorySystem);
        return false;
    }
    pugi::xml_document document;
    if (::access(toUtf8(m_path).c_str(), F_OK) == 0 && !loadXmlDocument(m_path, document).ok()) {
        // Never written over: what cannot be read may still be repaired by hand.
        result = ErrorInfo(ErrorCode::InvalidDatatype, CategorySystem);
        return false;
    }
    // A file that went missing meanwhile starts again as an empty list.
    m_document = std::move(document);
    m_root = m_document.child(RootName);
    if (m_root.empty())
        m_root = m_document.append_child(RootName);
    if (m_root.empty()) {
        result = ErrorInfo(ErrorCode::InvalidDatatype, CategorySystem);
        return false;
    }
    return true;
}

bool ContactList::lockAndReread(const DataLock& lock, ErrorInfo& result)
{
    if (!lock.held()) {
        result = lock.error();
        return false;
    }
    return reread(result);
}

void ContactList::add(const ContactRecord& record, ErrorInfo& result)
{
    // Without a loaded root the entry could not be written; checking first
    // keeps the store from holding a certificate the file does not list.
    if (m_root.empty()) {
        result = ErrorInfo(ErrorCode::InvalidDatatype, CategorySystem);
        return;
    }
    const DataLock lock(folderOfPath(m_path));
    if (!lockAndReread(lock, result))
        return;

    pugi::xml_node entry = m_root.append_child(EntryName);
    if (entry.empty()) {
        result = ErrorInfo(ErrorCode::InvalidDatatype, CategorySystem);
        return;
    }
    entry.append_attribute(NameAttribute).set_value(toUtf8(record.name()).c_str());
    for (const Field& field : Fields)
        (void)entry.append_child(field.element).text().set(toUtf8((record.*field.text)()).c_str());

    // What needs space is written first: the new list beside the old one,
    // then the certificate. Only when both were written does the list take
    // its place, so a full disk leaves neither the entry nor the certificate.
    // A process stopped after the certificate leaves it without an entry,
    // which the repair lists again under its display name.
    const std::string text = serializeXmlDocument(m_document);
    StoreFiles::PendingFile list;
    ErrorInfo written = list.prepare(toUtf8(m_path), reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0600);
    if (!written.ok()) {
        m_root.remove_child(entry);
        result = causeOr(written, 0);
        return;
    }
    const CertRef& certificate = record.certItem().certificate();
    const bool wasInStore = certificate && !CertStore::findInStore(certificate).isNull();
    if (const ErrorInfo stored = record.certItem().addToStore(); !stored.ok()) {
        m_root.remove_child(entry);
        result = causeOr(stored, ErrorCode::InvalidParameter);
        return;
    }
    written = list.commit();
    if (written.ok()) {
        result = ErrorInfo();
        return;
    }
    // The file still holds the previous list: take the entry back and, unless
    // the certificate was in the store before, remove it there too.
    m_root.remove_child(entry);
    if (!wasInStore)
        (void)record.certItem().removeFromStore();
    result = causeOr(written, 0);
}

void ContactList::addIfNew(const ContactRecord& record, ErrorInfo& result)
{
    const DataLock lock(folderOfPath(m_path));
    if (!lock.held()) {
        result = lock.error();
        return;
    }
    if (CertStore::findDuplicate(record.certItem().certificate())) {
        result = ErrorInfo(ErrorCode::AlreadyExists, CategorySystem);
        return;
    }
    add(record, result);
}

void ContactList::remove(const ContactRecord& record, ErrorInfo& result)
{
    // Every front end refuses this already; here it holds for any caller:
    // without the own certificate no older package would open again.
    if (isOwner(record.certItem().certificate())) {
        result = ErrorInfo(ErrorCode::AccessDenied, CategorySystem);
        return;
    }
    const DataLock lock(folderOfPath(m_path));
    if (!lock.held()) {
        result = ErrorInfo(ErrorCode::CannotMake, CategorySystem);
        return;
    }
    // The certificate goes first: a process stopped after it leaves an
    // entry without a certificate, which the repair drops.
    if (const ErrorInfo removed = record.certItem().removeFromStore(); !removed.ok()) {
        result = causeOr(removed, ErrorCode::CannotMake);
        return;
    }
    if (!reread(result))
        return;
    const pugi::xml_node entry = findEntry(record.name());
    if (entry.empty()) {
        result = ErrorInfo(ErrorCode::NotFound, CategorySystem);
        return;
    }
    if (m_root.remove_child(entry))
        (void)save();
    result = ErrorInfo();
}

void ContactList::update(const ContactRecord& record, ErrorInfo& result)
{
    const DataLock lock(folderOfPath(m_path));
    if (!lockAndReread(lock, result))
        return;
    const pugi::xml_node entry = findEntry(record.name());
    if (entry.empty()) {
        result = ErrorInfo(ErrorCode::NotFound, CategorySystem);
        return;
    }
    for (const Field& field : Fields) {
        pugi::xml_node child = entry.child(field.element);
        if (child)
            (void)child.text().set(toUtf8((record.*field.text)()).c_str());
    }
    result = save() ? ErrorInfo() : ErrorInfo(0, CategorySystem);
}

} // namespace PxaUtils
