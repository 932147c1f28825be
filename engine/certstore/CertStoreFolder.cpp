#include "certstore/CertStoreFolder.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "core/OpenSslUtil.h"
#include "certstore/StoreFiles.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace PxaUtils::CertStoreFolder {

static constexpr const char* StoreFolderName = "Parcelix Certificate Store";
static constexpr const char* IndexFileName = "index";
static constexpr const char* IndexHeader = "PXASTORE 1";
// Bounds on what the store reads back, so a damaged file cannot make it
// allocate without limit.
static constexpr size_t MaxIndexSize = 16 * 1024 * 1024;
static constexpr size_t MaxDerSize = 1024 * 1024;
static constexpr size_t MaxCachedCertificates = 4096;

std::string storeFolder()
{
    const std::string home = StoreFiles::dataHome();
    return home.empty() ? std::string() : home + "/" + StoreFolderName;
}

// Property values may hold any character; the index is one line per
// certificate with tab-separated fields, so tabs, line breaks, control
// characters and '%' are percent-encoded.
static std::string encodeField(const std::u16string& value)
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

static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

static bool decodeField(const std::string& field, std::u16string& value)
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

static bool validId(const std::string& id)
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
static ErrorInfo readIndex(const std::string& folder, std::vector<Entry>& entries)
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
namespace {
struct CachedCertificate {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec changed {};
    CertRef cert;
};
} // namespace

static std::mutex& cacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

static std::unordered_map<std::string, CachedCertificate>& cache()
{
    static std::unordered_map<std::string, CachedCertificate> certificates;
    return certificates;
}

static bool sameFile(const CachedCertificate& cached, const struct stat& st)
{
    return cached.device == st.st_dev && cached.inode == st.st_ino && cached.size == st.st_size
        && cached.changed.tv_sec == st.st_ctim.tv_sec && cached.changed.tv_nsec == st.st_ctim.tv_nsec;
}

static CertRef loadCertificate(const std::string& folder, const std::string& id)
{
    const std::string path = folder + "/" + id + DerSuffix;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    {
        std::lock_guard lock(cacheMutex());
        const auto it = cache().find(path);
        if (it != cache().end() && sameFile(it->second, st))
            return it->second.cert.withOwnProperties();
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
    return cert.withOwnProperties();
}

ErrorInfo writeCertificate(const std::string& folder, const std::string& id, const std::vector<uint8_t>& der)
{
    return StoreFiles::writeFileAtomically(folder + "/" + id + DerSuffix, der.data(), der.size(), 0600);
}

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

std::string unusableReason(const std::string& folder, const std::string& id)
{
    const std::string path = folder + "/" + id + DerSuffix;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : StoreFiles::reasonOf(errno);
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return StoreFiles::reasonOf(errno);
    ::close(fd);
    return "not an intact certificate";
}

void removeCertificateFile(const std::string& folder, const std::string& id)
{
    if (validId(id) && ::unlink((folder + "/" + id + DerSuffix).c_str()) == 0) {
        StoreFiles::syncFolder(folder);
        StoreFiles::stepDone();
    }
}

std::vector<std::string> unlistedCertificates(const std::string& folder, const std::vector<Entry>& entries)
{
    std::unordered_set<std::string> listed;
    for (const Entry& entry : entries)
        listed.insert(entry.id + DerSuffix);
    std::vector<std::string> ids;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return ids;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name.size() == 64 + 4 && name.compare(64, 4, DerSuffix) == 0 && validId(name.substr(0, 64))
            && !listed.count(name))
            ids.push_back(name.substr(0, 64));
    }
    ::closedir(dir);
    std::sort(ids.begin(), ids.end());
    return ids;
}

CertRef readUnlisted(const std::string& folder, const std::string& id)
{
    return validId(id) ? loadCertificate(folder, id) : CertRef();
}

StoreLock::StoreLock(const std::string& folder, bool exclusive)
    : m_fd(::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
{
    if (m_fd < 0 && !exclusive) {
        // A store that can be read but not written (a read-only data home)
        // is still read; nobody can change it meanwhile either.
        m_fd = ::open((folder + "/.lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        m_held = true;
    }
    if (m_fd < 0)
        return;
    while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
    m_held = true;
}

StoreLock::~StoreLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace PxaUtils::CertStoreFolder
