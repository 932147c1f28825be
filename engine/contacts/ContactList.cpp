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
// learns the cause; otherwise ErrorInfo::system(fallback), the list's own result.
ErrorInfo causeOr(const ErrorInfo& error, uint32_t fallback)
{
    static constexpr uint32_t FileCauses[] = { ErrorCode::DiskFull, ErrorCode::AccessDenied, ErrorCode::WriteProtect,
        ErrorCode::PathNotFound, ErrorCode::Directory, ErrorCode::IoDevice, ErrorCode::FileTooLarge,
        ErrorCode::TooManyOpenFiles, ErrorCode::FilenameTooLong };
    for (const uint32_t code : FileCauses)
        if (error.is(code))
            return ErrorInfo::system(code);
    return ErrorInfo::system(fallback);
}

} // namespace

ErrorInfo ContactList::load(std::vector<ContactRecord>& records, const std::u16string& path)
{
    if (path.empty())
        return ErrorInfo::system(ErrorCode::InvalidName);
    // Under the lock the file and the store are read as one change left them.
    const DataLock lock(folderOfPath(path));

    pugi::xml_document document;
    // A file that does not parse counts as read; the pairing then finds no
    // entries, which fails the load as soon as the store holds a certificate.
    const bool usable = loadXmlDocument(path, document).ok();
    return pair(records, document, usable, path);
}

ErrorInfo ContactList::loadText(
    std::vector<ContactRecord>& records, const std::u16string& path, const std::string& text)
{
    if (path.empty())
        return ErrorInfo::system(ErrorCode::InvalidName);
    const DataLock lock(folderOfPath(path));
    pugi::xml_document document;
    const pugi::xml_parse_status status = document.load_buffer(text.data(), text.size()).status;
    return pair(records, document, status == pugi::status_ok || status == pugi::status_no_document_element, path);
}

ErrorInfo ContactList::pair(
    std::vector<ContactRecord>& records, pugi::xml_document& document, bool usable, const std::u16string& path)
{
    m_document = std::move(document);
    m_root = pugi::xml_node();
    if (usable) {
        m_root = m_document.child(RootName);
        if (m_root.empty())
            m_root = m_document.append_child(RootName);
        if (m_root.empty())
            return ErrorInfo::system(ErrorCode::InvalidDatatype);
    } else {
        // An unreadable file: nothing in it can be paired, and without a root
        // nothing will ever be written over it.
        m_document.reset();
    }
    m_path = path;

    std::vector<CertItem> items;
    const ErrorInfo listed = CertStore::listStoreItems(items);
    if (!listed.ok() || items.empty())
        return listed;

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
        return ErrorInfo::system(ErrorCode::InvalidData);
    }
    return ErrorInfo::success();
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

ErrorInfo ContactList::reread()
{
    if (m_path.empty())
        return ErrorInfo::system(ErrorCode::InvalidDatatype);
    pugi::xml_document document;
    if (::access(toUtf8(m_path).c_str(), F_OK) == 0 && !loadXmlDocument(m_path, document).ok()) {
        // Never written over: what cannot be read may still be repaired by hand.
        return ErrorInfo::system(ErrorCode::InvalidDatatype);
    }
    // A file that went missing meanwhile starts again as an empty list.
    m_document = std::move(document);
    m_root = m_document.child(RootName);
    if (m_root.empty())
        m_root = m_document.append_child(RootName);
    if (m_root.empty())
        return ErrorInfo::system(ErrorCode::InvalidDatatype);
    return ErrorInfo::success();
}

ErrorInfo ContactList::lockAndReread(const DataLock& lock)
{
    if (!lock.held())
        return lock.error();
    return reread();
}

ErrorInfo ContactList::add(const ContactRecord& record)
{
    // Without a loaded root the entry could not be written; checking first
    // keeps the store from holding a certificate the file does not list.
    if (m_root.empty())
        return ErrorInfo::system(ErrorCode::InvalidDatatype);
    const DataLock lock(folderOfPath(m_path));
    if (const ErrorInfo reread = lockAndReread(lock); !reread.ok())
        return reread;

    pugi::xml_node entry = m_root.append_child(EntryName);
    if (entry.empty())
        return ErrorInfo::system(ErrorCode::InvalidDatatype);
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
        return causeOr(written, ErrorCode::Success);
    }
    const CertRef& certificate = record.certItem().certificate();
    const bool wasInStore = certificate && !CertStore::findInStore(certificate).isNull();
    if (const ErrorInfo stored = record.certItem().addToStore(); !stored.ok()) {
        m_root.remove_child(entry);
        return causeOr(stored, ErrorCode::InvalidParameter);
    }
    written = list.commit();
    if (written.ok())
        return ErrorInfo::success();
    // The file still holds the previous list: take the entry back and, unless
    // the certificate was in the store before, remove it there too.
    m_root.remove_child(entry);
    if (!wasInStore)
        (void)record.certItem().removeFromStore();
    return causeOr(written, ErrorCode::Success);
}

ErrorInfo ContactList::addIfNew(const ContactRecord& record)
{
    const DataLock lock(folderOfPath(m_path));
    if (!lock.held())
        return lock.error();
    if (CertStore::findDuplicate(record.certItem().certificate()))
        return ErrorInfo::system(ErrorCode::AlreadyExists);
    return add(record);
}

ErrorInfo ContactList::remove(const ContactRecord& record)
{
    // Every front end refuses this already; here it holds for any caller:
    // without the own certificate no older package would open again.
    if (isOwner(record.certItem().certificate()))
        return ErrorInfo::system(ErrorCode::AccessDenied);
    const DataLock lock(folderOfPath(m_path));
    if (!lock.held())
        return ErrorInfo::system(ErrorCode::CannotMake);
    // The certificate goes first: a process stopped after it leaves an
    // entry without a certificate, which the repair drops.
    if (const ErrorInfo removed = record.certItem().removeFromStore(); !removed.ok())
        return causeOr(removed, ErrorCode::CannotMake);
    if (const ErrorInfo reread = this->reread(); !reread.ok())
        return reread;
    const pugi::xml_node entry = findEntry(record.name());
    if (entry.empty())
        return ErrorInfo::system(ErrorCode::NotFound);
    if (m_root.remove_child(entry))
        (void)save();
    return ErrorInfo::success();
}

ErrorInfo ContactList::update(const ContactRecord& record)
{
    const DataLock lock(folderOfPath(m_path));
    if (const ErrorInfo reread = lockAndReread(lock); !reread.ok())
        return reread;
    const pugi::xml_node entry = findEntry(record.name());
    if (entry.empty())
        return ErrorInfo::system(ErrorCode::NotFound);
    for (const Field& field : Fields) {
        pugi::xml_node child = entry.child(field.element);
        if (child)
            (void)child.text().set(toUtf8((record.*field.text)()).c_str());
    }
    return save() ? ErrorInfo::success() : ErrorInfo::system(ErrorCode::Success);
}

} // namespace PxaUtils
