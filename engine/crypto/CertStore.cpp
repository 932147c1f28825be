#include "crypto/CertStore.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "crypto/KeyContainer.h"
#include "crypto/OpenSslUtil.h"
#include "crypto/StoreFiles.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cerrno>
#include <clocale>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <wctype.h>

namespace PxaUtils::CertStore {

namespace {

constexpr const char* StoreFolderName = "Parcelix Certificate Store";
constexpr const char* IndexFileName = "index";
constexpr const char* IndexHeader = "PXASTORE 1";
constexpr const char* DerSuffix = ".der";
// Bounds on what the store reads back, so a damaged file cannot make it
// allocate without limit.
constexpr size_t MaxIndexSize = 16 * 1024 * 1024;
constexpr size_t MaxDerSize = 1024 * 1024;
constexpr size_t MaxCachedCertificates = 4096;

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
            // Joins a surrogate pair into one code point, since its halves have no lower case:
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate is passed
            // on as it is.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        folded.push_back(lowerCase(c));
    }
    return folded;
}

// ----- on-disk layout ----------------------------------------------------------

struct Entry {
    std::string id; // SHA-256 of the certificate's DER, in hex: also its file name
    CertProperties properties;
};

struct Loaded {
    Entry entry;
    CertRef cert;
};

std::string storeFolder()
{
    const std::string home = StoreFiles::dataHome();
    return home.empty() ? std::string() : home + "/" + StoreFolderName;
}

// Property values may hold any character; the index is one line per
// certificate with tab-separated fields, so tabs, line breaks, control
// characters and '%' are percent-encoded.
std::string encodeField(const std::u16string& value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : toUtf8(value)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || byte == '%') {
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool decodeField(const std::string& field, std::u16string& value)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out.push_back(field[i]);
            continue;
        }
        if (i + 2 >= field.size())
            return false;
        const int high = hexValue(field[i + 1]);
        const int low = hexValue(field[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    value = fromUtf8(out);
    return true;
}

bool validId(const std::string& id)
{
    if (id.size() != 64)
        return false;
    for (const char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Reads the index. A missing index is an empty store; lines that do not parse
// are skipped, so one damaged line does not hide the other certificates.
ErrorInfo readIndex(const std::string& folder, std::vector<Entry>& entries)
{
    entries.clear();
    std::vector<uint8_t> bytes;
    const ErrorInfo result = StoreFiles::readWholeFile(folder + "/" + IndexFileName, MaxIndexSize, bytes);
    if (!result.ok())
        return result.code() == ErrorCode::FileNotFound ? ErrorInfo() : result;
    const std::string text(bytes.begin(), bytes.end());
    size_t pos = 0;
    bool first = true;
    std::unordered_set<std::string> seen;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (first) {
            first = false;
            if (line != IndexHeader)
                return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
            continue;
        }
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        Entry entry;
        if (fields.size() != 4 || !validId(fields[0]) || !decodeField(fields[1], entry.properties.description)
            || !decodeField(fields[2], entry.properties.friendlyName)
            || !decodeField(fields[3], entry.properties.keyContainer) || !seen.insert(fields[0]).second)
            continue;
        entry.id = fields[0];
        entries.push_back(std::move(entry));
    }
    return ErrorInfo();
}

ErrorInfo writeIndex(const std::string& folder, const std::vector<Entry>& entries)
{
    std::string text = std::string(IndexHeader) + "\n";
    for (const Entry& entry : entries) {
        text += entry.id + "\t" + encodeField(entry.properties.description) + "\t"
            + encodeField(entry.properties.friendlyName) + "\t" + encodeField(entry.properties.keyContainer) + "\n";
    }
    return StoreFiles::writeFileAtomically(folder + "/" + IndexFileName,
        reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0600);
}

std::string digestHex(const std::vector<uint8_t>& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return Ossl::toHex(digest, length);
}

// Parsed certificates by file. An id is the digest of the file's content and
// the file's identity (device, inode, size, change time) is checked on every
// use, so a cached certificate is never stale: only the index, which is read
// anew every time, says which certificates the store holds.
struct CachedCertificate {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec changed {};
    CertRef cert;
};

std::mutex& cacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<std::string, CachedCertificate>& cache()
{
    static std::unordered_map<std::string, CachedCertificate> certificates;
    return certificates;
}

bool sameFile(const CachedCertificate& cached, const struct stat& st)
{
    return cached.device == st.st_dev && cached.inode == st.st_ino && cached.size == st.st_size
        && cached.changed.tv_sec == st.st_ctim.tv_sec && cached.changed.tv_nsec == st.st_ctim.tv_nsec;
}

CertRef loadCertificate(const std::string& folder, const std::string& id)
{
    const std::string path = folder + "/" + id + DerSuffix;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    {
        std::lock_guard lock(cacheMutex());
        const auto it = cache().find(path);
        if (it != cache().end() && sameFile(it->second, st))
            return CertRef::share(it->second.cert.x509());
    }
    std::vector<uint8_t> bytes;
    if (!StoreFiles::readWholeFile(path, MaxDerSize, bytes).ok())
        return {};
    if (digestHex(bytes) != id) // damaged or replaced behind our back
        return {};
    CertRef cert = CertRef::fromDer(bytes);
    if (!cert)
        return {};
    std::lock_guard lock(cacheMutex());
    if (cache().size() >= MaxCachedCertificates)
        cache().clear();
    cache()[path] = {st.st_dev, st.st_ino, st.st_size, st.st_ctim, cert};
    return CertRef::share(cert.x509());
}

// A lock on the store folder: shared to read, exclusive to change, across
// threads and processes (each lock has its own open file description).
class StoreLock {
public:
    StoreLock(const std::string& folder, bool exclusive)
        : m_fd(::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (m_fd < 0)
            return;
        while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    [[nodiscard]] bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Opens the store (creating the folder) and returns its path, or the error.
ErrorInfo openFolder(std::string& folder)
{
    folder = storeFolder();
    if (folder.empty())
        return ErrorInfo(ErrorCode::PathNotFound, CategorySystem);
    return StoreFiles::ensurePrivateFolder(folder);
}

// Every listed entry in store order with its certificate, which is none when
// the file is missing or damaged. Changes keep such entries as they are, so a
// file that cannot be read for a moment is not dropped from the store.
ErrorInfo loadAll(const std::string& folder, std::vector<Loaded>& loaded)
{
    std::vector<Entry> entries;
    const ErrorInfo result = readIndex(folder, entries);
    if (!result.ok())
        return result;
    loaded.clear();
    for (Entry& entry : entries) {
        CertRef cert = loadCertificate(folder, entry.id);
        if (cert)
            cert.setProperties(entry.properties);
        loaded.push_back({std::move(entry), std::move(cert)});
    }
    return ErrorInfo();
}

// Removes certificate files the index does not list (left by a change that
// was interrupted before its index was saved). Called under the exclusive lock.
void removeUnlisted(const std::string& folder, const std::vector<Entry>& entries)
{
    std::unordered_set<std::string> listed;
    for (const Entry& entry : entries)
        listed.insert(entry.id + DerSuffix);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name.size() == 64 + 4 && name.compare(64, 4, DerSuffix) == 0 && validId(name.substr(0, 64))
            && !listed.count(name))
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

void setError(ErrorInfo* error, const ErrorInfo& value)
{
    if (error)
        *error = value;
}

bool matches(X509* cert, const X509_NAME* issuer, const ASN1_INTEGER* serial)
{
    return X509_NAME_cmp(X509_get_issuer_name(cert), issuer) == 0
        && ASN1_INTEGER_cmp(X509_get0_serialNumber(cert), serial) == 0;
}

// A store that cannot be read gives an empty list, so the lookups built on this answer none for a
// failure too.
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
    return fromUtf8(storeFolder());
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

CertRef findOwnCertificate()
{
    const std::u16string own = ownSubject();
    if (own.empty())
        return {};
    // The cheap name test runs first, so a key container is opened only for a certificate with the
    // right name.
    for (const CertRef& cert : allCertificates())
        if (cert.commonName() == own && hasPrivateKey(cert))
            return cert;
    return {};
}

bool addCertificate(const CertRef& cert, ErrorInfo* error)
{
    if (!cert) {
        setError(error, ErrorInfo(ErrorCode::InvalidData, CategorySystem));
        return false;
    }
    std::string folder;
    ErrorInfo result = openFolder(folder);
    if (!result.ok()) {
        setError(error, result);
        return false;
    }
    const std::vector<uint8_t> der = cert.der();
    const std::string id = digestHex(der);
    if (der.empty() || id.empty()) {
        setError(error, ErrorInfo(ErrorCode::InvalidData, CategorySystem));
        return false;
    }

    const StoreLock lock(folder, true);
    if (!lock.held()) {
        setError(error, ErrorInfo(lastSystemError(), CategorySystem));
        return false;
    }
    std::vector<Loaded> loaded;
    result = loadAll(folder, loaded);
    if (!result.ok()) {
        setError(error, result);
        return false;
    }
    result = StoreFiles::writeFileAtomically(folder + "/" + id + DerSuffix, der.data(), der.size(), 0600);
    if (!result.ok()) {
        setError(error, result);
        return false;
    }

    const CertProperties given = cert.properties();
    std::vector<Entry> entries;
    bool replaced = false;
    for (Loaded& item : loaded) {
        const bool same = item.cert ? item.cert.sameCertificate(cert) : item.entry.id == id;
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
        setError(error, result);
        return false;
    }
    removeUnlisted(folder, entries);
    setError(error, ErrorInfo());
    return true;
}

// An empty `text` is contained in any subject and so gives the first certificate of the store.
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
        if (matches(cert.x509(), issuer, serial))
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
    // Stored certificates are tested one by one for both conditions, so an earlier name match wins
    // over the same certificate further on. An empty name matches by certificate only.
    const std::u32string name = foldCase(displayName(cert));
    for (const CertRef& stored : allCertificates()) {
        if (stored.sameCertificate(cert))
            return stored;
        if (!name.empty() && foldCase(displayName(stored)) == name)
            return stored;
    }
    return {};
}

bool deleteCertificate(const CertRef& cert, ErrorInfo* error)
{
    if (!cert) {
        setError(error, ErrorInfo(ErrorCode::InvalidData, CategorySystem));
        return false;
    }
    std::string folder;
    ErrorInfo result = openFolder(folder);
    if (!result.ok()) {
        setError(error, result);
        return false;
    }
    const StoreLock lock(folder, true);
    if (!lock.held()) {
        setError(error, ErrorInfo(lastSystemError(), CategorySystem));
        return false;
    }
    std::vector<Loaded> loaded;
    result = loadAll(folder, loaded);
    if (!result.ok()) {
        setError(error, result);
        return false;
    }
    std::vector<Entry> entries;
    bool found = false;
    for (Loaded& item : loaded) {
        if (!found && item.cert.sameCertificate(cert))
            found = true;
        else
            entries.push_back(std::move(item.entry));
    }
    if (!found) {
        setError(error, ErrorInfo(ErrorCode::CryptNotFound, CategorySystem));
        return false;
    }
    result = writeIndex(folder, entries);
    if (!result.ok()) {
        setError(error, result);
        return false;
    }
    removeUnlisted(folder, entries);
    setError(error, ErrorInfo());
    return true;
}

bool sameCertificate(const CertRef& a, const CertRef& b)
{
    return a.sameCertificate(b);
}

std::u16string displayName(const CertRef& cert)
{
    X509* x = cert.x509();
    if (!x)
        return {};
    const X509_NAME* subject = X509_get_subject_name(x);
    for (const int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
        const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
        if (index >= 0) {
            std::u16string value = Ossl::asn1ToUtf16(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
            if (!value.empty())
                return value;
        }
    }
    if (X509_NAME_entry_count(subject) > 0)
        return Ossl::asn1ToUtf16(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, 0)));
    return {};
}

ErrorInfo enumerate(std::vector<CertRef>& list)
{
    std::string folder;
    ErrorInfo result = openFolder(folder);
    if (!result.ok())
        return result;
    const StoreLock lock(folder, false);
    if (!lock.held())
        return ErrorInfo(lastSystemError(), CategorySystem);
    std::vector<Loaded> loaded;
    result = loadAll(folder, loaded);
    if (!result.ok())
        return result;
    for (Loaded& item : loaded)
        if (item.cert)
            list.push_back(std::move(item.cert));
    return ErrorInfo();
}

bool deleteAll()
{
    std::vector<CertRef> list;
    if (!enumerate(list).ok())
        return false;
    bool all = true;
    // The deletion stands left of `&&` so that it runs even after an earlier failure. Each one
    // locks and loads the store anew.
    for (const CertRef& cert : list)
        all = deleteCertificate(cert) && all;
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

bool hasPrivateKey(const CertRef& cert)
{
    return static_cast<bool>(privateKeyFor(cert));
}

PrivateKey privateKeyFor(const CertRef& cert)
{
    if (!cert)
        return PrivateKey();
    std::u16string container = cert.properties().keyContainer;
    if (container.empty())
        container = findInStore(cert).properties().keyContainer;
    if (container.empty())
        return PrivateKey();
    PrivateKey key = KeyContainer::loadKey(container);
    if (!key || X509_check_private_key(cert.x509(), key.get()) != 1) {
        ERR_clear_error();
        return PrivateKey();
    }
    return key;
}

} // namespace PxaUtils::CertStore
