#include "certstore/CertStore.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "certstore/CertStoreFolder.h"
#include "core/OpenSslUtil.h"
#include "certstore/StoreFiles.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <locale.h>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <wctype.h>

namespace PxaUtils::CertStore {

namespace {

using namespace CertStoreFolder;

// ----- the own subject --------------------------------------------------------

std::mutex& ownSubjectMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::u16string& ownSubjectText()
{
    static std::u16string text;
    return text;
}

// ----- case-insensitive comparison ---------------------------------------------

// Unicode lower-casing from the C.UTF-8 locale's tables (independent of the
// user's locale), with ASCII as the fallback when that locale is missing.
char32_t lowerCase(char32_t c)
{
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    if (!utf8)
        return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

std::u32string foldCase(const std::u16string& text)
{
    std::u32string folded;
    folded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        folded.push_back(lowerCase(c));
    }
    return folded;
}

// The store as it is on disk now: its folder, the lock held for the caller's
// read or change, and every entry loaded under that lock.
struct LockedStore {
    std::string folder;
    std::optional<StoreLock> lock;
    std::vector<Loaded> loaded;
};

ErrorInfo openLocked(LockedStore& store, bool exclusive)
{
    ErrorInfo result = openFolder(store.folder);
    if (!result.ok())
        return result;
    store.lock.emplace(store.folder, exclusive);
    if (!store.lock->held())
        return ErrorInfo(lastSystemError(), CategorySystem);
    return loadAll(store.folder, store.loaded);
}

std::vector<CertRef> allCertificates()
{
    std::vector<CertRef> list;
    if (!enumerate(list).ok())
        list.clear();
    return list;
}

} // namespace

std::u16string storeFolderPath()
{
    return fromUtf8(CertStoreFolder::storeFolder());
}

bool openStore()
{
    std::string folder;
    return openFolder(folder).ok();
}

bool setOwnSubject(const std::u16string& ownerName)
{
    {
        std::lock_guard lock(ownSubjectMutex());
        ownSubjectText() = ownerName;
    }
    return openStore();
}

std::u16string ownSubject()
{
    std::lock_guard lock(ownSubjectMutex());
    return ownSubjectText();
}

namespace {

// Writes `cert` and lists it in the place of the first certificate that
// `replaces` matches, else at the end of the store order. Store properties
// the new reference leaves empty are kept from the replaced one.
ErrorInfo putCertificate(const CertRef& cert, const std::function<bool(const Loaded&)>& replaces)
{
    if (!cert)
        return ErrorInfo::system(ErrorCode::InvalidData);
    const std::vector<uint8_t> der = cert.der();
    const std::string id = digestHex(der);
    if (der.empty() || id.empty())
        return ErrorInfo::system(ErrorCode::InvalidData);
    LockedStore store;
    ErrorInfo result = openLocked(store, true);
    if (!result.ok())
        return result;
    const std::string& folder = store.folder;
    std::vector<Loaded>& loaded = store.loaded;
    struct stat before {};
    const bool fileWasThere = ::lstat((folder + "/" + id + DerSuffix).c_str(), &before) == 0;
    result = writeCertificate(folder, id, der);
    if (!result.ok())
        return result;

    const CertProperties given = cert.properties();
    std::vector<Entry> entries;
    bool replaced = false;
    // Every entry that gives way; the store lists both the old certificate
    // and its replacement after a replacement that stopped half-way.
    std::vector<std::string> replacedIds;
    for (Loaded& item : loaded) {
        const bool same = replaces(item) || (item.cert ? item.cert.sameCertificate(cert) : item.entry.id == id);
        if (same)
            replacedIds.push_back(item.entry.id);
        if (same && !replaced) {
            // Replace in place; keep properties the new reference does not carry.
            CertProperties merged = item.entry.properties;
            if (!given.description.empty())
                merged.description = given.description;
            if (!given.friendlyName.empty())
                merged.friendlyName = given.friendlyName;
            if (!given.keyContainer.empty())
                merged.keyContainer = given.keyContainer;
            entries.push_back({id, merged});
            replaced = true;
        } else if (!same) {
            entries.push_back(std::move(item.entry));
        }
    }
    if (!replaced)
        entries.push_back({id, given});
    result = writeIndex(folder, entries);
    if (!result.ok()) {
        // A file the index does not list would be listed again by the next
        // repair: the failed add must leave nothing.
        if (!fileWasThere)
            removeCertificateFile(folder, id);
        return result;
    }
    for (const std::string& replacedId : replacedIds)
        if (replacedId != id)
            removeCertificateFile(folder, replacedId);
    return ErrorInfo::success();
}

} // namespace

ErrorInfo addCertificate(const CertRef& cert)
{
    return putCertificate(cert, [](const Loaded&) { return false; });
}

ErrorInfo replaceCertificate(const CertRef& old, const CertRef& replacement)
{
    if (!old)
        return ErrorInfo::system(ErrorCode::InvalidData);
    return putCertificate(replacement, [&old](const Loaded& item) { return item.cert.sameCertificate(old); });
}

CertRef findByName(const std::u16string& text)
{
    const std::u32string needle = foldCase(text);
    for (const CertRef& cert : allCertificates())
        if (foldCase(cert.subjectSimpleName()).find(needle) != std::u32string::npos)
            return cert;
    return {};
}

CertRef findByCommonName(const std::u16string& name)
{
    if (name.empty())
        return {};
    for (const CertRef& cert : allCertificates())
        if (cert.commonName() == name)
            return cert;
    return {};
}

CertRef findByIssuerAndSerial(const X509_NAME* issuer, const ASN1_INTEGER* serial)
{
    if (!issuer || !serial)
        return {};
    for (const CertRef& cert : allCertificates())
        if (namesCertificate(cert.x509(), issuer, serial))
            return cert;
    return {};
}

CertRef findInStore(const CertRef& cert)
{
    if (!cert)
        return {};
    return findByIssuerAndSerial(X509_get_issuer_name(cert.x509()), X509_get0_serialNumber(cert.x509()));
}

CertRef findDuplicate(const CertRef& cert)
{
    if (!cert)
        return {};
    const std::u32string name = foldCase(displayName(cert));
    for (const CertRef& stored : allCertificates()) {
        if (stored.sameCertificate(cert))
            return stored;
        if (!name.empty() && foldCase(displayName(stored)) == name)
            return stored;
    }
    return {};
}

ErrorInfo deleteCertificate(const CertRef& cert)
{
    if (!cert)
        return ErrorInfo::system(ErrorCode::InvalidData);
    LockedStore store;
    ErrorInfo result = openLocked(store, true);
    if (!result.ok())
        return result;
    const std::string& folder = store.folder;
    std::vector<Loaded>& loaded = store.loaded;
    std::vector<Entry> entries;
    bool found = false;
    std::string removedId;
    for (Loaded& item : loaded) {
        if (!found && item.cert.sameCertificate(cert)) {
            found = true;
            removedId = item.entry.id;
        } else {
            entries.push_back(std::move(item.entry));
        }
    }
    if (!found)
        return ErrorInfo::system(ErrorCode::CryptNotFound);
    // The file goes first: a process stopped before the index is saved
    // leaves an index line whose file is gone, which loads as nothing (the
    // certificate is removed); the other way round, the next repair would
    // list the file again and the contact would come back.
    const std::string file = folder + "/" + removedId + DerSuffix;
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        return ErrorInfo::system(lastSystemError());
    StoreFiles::syncFolder(folder);
    StoreFiles::stepDone();
    // An index that cannot be saved now (a full disk) keeps that line; the
    // certificate is gone all the same: such a line loads as nothing.
    (void)writeIndex(folder, entries);
    return ErrorInfo::success();
}

bool sameCertificate(const CertRef& a, const CertRef& b)
{
    return a.sameCertificate(b);
}

std::u16string displayName(const CertRef& cert)
{
    std::string name;
    return cert.displayNameUtf8(name) ? fromUtf8(name) : std::u16string();
}

ErrorInfo enumerate(std::vector<CertRef>& list)
{
    LockedStore store;
    const ErrorInfo result = openLocked(store, false);
    if (!result.ok())
        return result;
    for (Loaded& item : store.loaded)
        if (item.cert)
            list.push_back(std::move(item.cert));
    return ErrorInfo();
}

ErrorInfo unreadableCertificates(std::vector<UnreadableCertificate>& files)
{
    LockedStore store;
    const ErrorInfo result = openLocked(store, false);
    if (!result.ok())
        return result;
    for (const Loaded& item : store.loaded) {
        if (item.cert)
            continue;
        std::string reason = unusableReason(store.folder, item.entry.id);
        if (!reason.empty())
            files.push_back({ fromUtf8(store.folder + "/" + item.entry.id + DerSuffix), std::move(reason) });
    }
    return ErrorInfo();
}

bool deleteAll()
{
    std::vector<CertRef> list;
    if (!enumerate(list).ok())
        return false;
    bool all = true;
    for (const CertRef& cert : list)
        all = deleteCertificate(cert).ok() && all;
    return all;
}

ErrorInfo listStoreItems(std::vector<CertItem>& list)
{
    std::vector<CertRef> certs;
    const ErrorInfo result = enumerate(certs);
    if (!result.ok())
        return result;
    for (const CertRef& cert : certs) {
        std::u16string name = displayName(cert);
        if (name.empty())
            return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
        list.emplace_back(cert, std::move(name));
    }
    return ErrorInfo();
}

ErrorInfo relistUnlisted(std::vector<CertRef>& relisted, const RelistedProperties& propertiesOf)
{
    LockedStore store;
    ErrorInfo result = openLocked(store, true);
    if (!result.ok())
        return result;
    std::vector<Entry> entries;
    for (const Loaded& item : store.loaded)
        entries.push_back(item.entry);
    std::vector<CertRef> found;
    for (const std::string& id : unlistedCertificates(store.folder, entries)) {
        CertRef cert = readUnlisted(store.folder, id);
        if (!cert)
            continue;
        const auto same = [&cert](const CertRef& other) { return other && other.sameCertificate(cert); };
        if (std::any_of(store.loaded.begin(), store.loaded.end(), [&](const Loaded& item) { return same(item.cert); })
            || std::any_of(found.begin(), found.end(), same))
            continue;
        const CertProperties properties = propertiesOf ? propertiesOf(cert) : CertProperties();
        cert.setProperties(properties);
        entries.push_back({ id, properties });
        found.push_back(cert);
    }
    if (found.empty())
        return ErrorInfo();
    result = writeIndex(store.folder, entries);
    if (result.ok())
        relisted.insert(relisted.end(), found.begin(), found.end());
    return result;
}

ErrorInfo moveOutOfStore(const CertRef& cert, const std::u16string& folder, std::u16string& movedTo)
{
    if (!cert)
        return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    const std::string target = toUtf8(folder);
    ErrorInfo result = StoreFiles::ensurePrivateFolder(target);
    if (!result.ok())
        return result;
    const std::vector<uint8_t> der = cert.der();
    const std::string path = target + "/" + digestHex(der) + DerSuffix;
    result = StoreFiles::writeFileAtomically(path, der.data(), der.size(), 0600);
    if (!result.ok())
        return result;
    movedTo = fromUtf8(path);
    return deleteCertificate(cert);
}

} // namespace PxaUtils::CertStore
