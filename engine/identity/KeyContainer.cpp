#include "identity/KeyContainer.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "core/OpenSslUtil.h"
#include "certstore/StoreFiles.h"
#include "identity/KeyUseScope.h"
#include "identity/KeyWrappingStore.h"
#include "identity/TokenIdentity.h"
#include "identity/WrappedKeyFile.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>

namespace PxaUtils {

namespace {

constexpr const char* KeysFolderName = "Parcelix Keys";
constexpr const char* KeyFileSuffix = ".p8";
// A PKCS#8 RSA key of any sensible size is far below this.
constexpr size_t MaxKeyFileSize = 64 * 1024;

// Known-answer test: AES-256-CBC, the first block of the published CBC-AES256
// example vectors.
bool aesSelfTest()
{
    static const unsigned char key[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
        0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61, 0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3,
        0x09, 0x14, 0xdf, 0xf4};
    static const unsigned char iv[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
        0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
    static const unsigned char plain[16] = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96, 0xe9, 0x3d,
        0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a};
    static const unsigned char expected[16] = {0xf5, 0x8c, 0x4c, 0x04, 0xd6, 0xe5, 0xf1, 0xba, 0x77, 0x9e,
        0xab, 0xfb, 0x5f, 0x7b, 0xfb, 0xd6};
    Ossl::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    unsigned char out[32];
    int length = 0;
    int tail = 0;
    if (EVP_EncryptUpdate(ctx.get(), out, &length, plain, sizeof plain) != 1
        || EVP_EncryptFinal_ex(ctx.get(), out + length, &tail) != 1)
        return false;
    return length + tail == 16 && std::memcmp(out, expected, 16) == 0;
}

// Known-answer test: MD5("abc").
bool md5SelfTest()
{
    static const unsigned char expected[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0, 0xd6, 0x96,
        0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest("abc", 3, digest, &length, EVP_md5(), nullptr) != 1)
        return false;
    return length == 16 && std::memcmp(digest, expected, 16) == 0;
}

bool initialise()
{
    if (OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS
                | OPENSSL_INIT_ADD_ALL_DIGESTS | OPENSSL_INIT_LOAD_CONFIG,
            nullptr)
        != 1)
        return false;
    unsigned char probe[16];
    if (RAND_status() != 1 || RAND_bytes(probe, sizeof probe) != 1)
        return false;
    OPENSSL_cleanse(probe, sizeof probe);
    return aesSelfTest() && md5SelfTest();
}

std::string containerFile(const std::u16string& name)
{
    const std::string home = StoreFiles::dataHome();
    if (home.empty())
        return {};
    // The file name is a digest of the name's UTF-8 bytes, so whatever the
    // name holds ("/", "..", control characters) it names a file inside the
    // folder.
    const std::string utf8 = toUtf8(name);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(utf8.data(), utf8.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return home + "/" + KeysFolderName + "/" + Ossl::toHex(digest, length) + KeyFileSuffix;
}

// A key file's name: the 64 hex digits of a SHA-256 digest and the suffix.
bool isKeyFileName(const std::string& name)
{
    const size_t suffix = std::strlen(KeyFileSuffix);
    if (name.size() != 64 + suffix || name.compare(64, suffix, KeyFileSuffix) != 0)
        return false;
    return std::all_of(name.begin(), name.begin() + 64, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

PrivateKey parseKey(const std::vector<uint8_t>& bytes)
{
    const unsigned char* p = bytes.data();
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(bytes.size()));
    if (!info)
        return PrivateKey();
    const bool whole = p == bytes.data() + bytes.size();
    EVP_PKEY* key = whole ? EVP_PKCS82PKEY(info) : nullptr;
    PKCS8_PRIV_KEY_INFO_free(info);
    if (key && EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return PrivateKey(key);
}

// The container file of `name` and the key folder, with the cryptographic
// library ready: ErrorCode::InvalidParameter for an empty name,
// ErrorCode::CannotMake when the library cannot start, ErrorCode::PathNotFound
// when there is no data home.
ErrorInfo containerLocation(const std::u16string& name, std::string& path, std::string& folder)
{
    if (name.empty())
        return ErrorInfo(ErrorCode::InvalidParameter, CategorySystem);
    if (!KeyContainer::acquireContext())
        return ErrorInfo(ErrorCode::CannotMake, CategorySystem);
    path = containerFile(name);
    folder = toUtf8(KeyContainer::folderPath());
    if (path.empty() || folder.empty())
        return ErrorInfo(ErrorCode::PathNotFound, CategorySystem);
    return ErrorInfo();
}

// The keyring item that keeps the secret of a wrapped key file: the file's
// own name and the SHA-256 digest of the key pair's public key, so that two
// data homes of the same user with a different key pair under the same owner
// name never share (and so never replace) each other's secret. Empty when
// the public key cannot be encoded.
std::string secretName(const std::string& path, EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    const int length = key ? i2d_PUBKEY(key, &der) : -1;
    if (length <= 0)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    const bool ok = EVP_Digest(der, static_cast<size_t>(length), digest, &digestLength, EVP_sha256(), nullptr) == 1;
    OPENSSL_free(der);
    if (!ok)
        return {};
    return std::filesystem::path(path).filename().string() + "@" + Ossl::toHex(digest, digestLength);
}

// The private key in a container file's bytes, plain or wrapped. A wrapped
// key asks the keyring for its secret; a locked or absent keyring and a
// secret missing from the keyring are told apart, since only the second
// needs a backup.
Result<PrivateKey> keyFromFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (TokenKeyRecord::isRecord(bytes)) {
        const std::optional<TokenKeyRecord> record = TokenKeyRecord::parse(bytes);
        if (!record)
            return ErrorInfo::system(ErrorCode::InvalidData);
        // One login per operation: a scope remembers the key (or why it
        // could not be had) by the record's URI.
        const std::string keyName = record->uri.text();
        if (std::optional<Result<PrivateKey>> recalled = KeyUseScope::recall(keyName))
            return std::move(*recalled);
        Result<PrivateKey> opened = TokenIdentity::openKey(*record);
        // A key not had because nobody could be asked is asked for by the
        // operation's next load.
        if (opened || KeyWrappingStore::promptsAllowed())
            KeyUseScope::remember(keyName, opened ? opened.value().get() : nullptr, opened.error());
        return opened;
    }
    if (!WrappedKeyFile::isWrapped(bytes)) {
        PrivateKey key = parseKey(bytes);
        if (!key)
            return ErrorInfo::system(ErrorCode::InvalidData);
        return key;
    }
    const PrivateKey publicPart = WrappedKeyFile::publicKey(bytes);
    const std::string name = secretName(path, publicPart.get());
    if (name.empty())
        return ErrorInfo::system(ErrorCode::InvalidData);
    const std::shared_ptr<KeyWrappingStore> store = KeyWrappingStore::installed();
    WrappingKey secret {};
    const KeyWrappingStore::Result found
        = store ? store->lookup(name, secret) : KeyWrappingStore::Result::Unavailable;
    if (found != KeyWrappingStore::Result::Ok)
        return ErrorInfo::system(found == KeyWrappingStore::Result::NotFound ? ErrorCode::KeyringSecretMissing
                                                                             : ErrorCode::KeyringUnavailable);
    PrivateKey key = WrappedKeyFile::unwrap(bytes, secret);
    OPENSSL_cleanse(secret.data(), secret.size());
    if (!key)
        return ErrorInfo::system(ErrorCode::InvalidData);
    return key;
}

// The plain PKCS#8 (DER) bytes of `key`; empty when it cannot be encoded.
std::vector<uint8_t> plainKeyFile(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    const int length = info ? i2d_PKCS8_PRIV_KEY_INFO(info, &der) : -1;
    PKCS8_PRIV_KEY_INFO_free(info);
    if (length <= 0)
        return {};
    std::vector<uint8_t> file(der, der + length);
    OPENSSL_clear_free(der, static_cast<size_t>(length));
    return file;
}

// The wrapped file bytes of `key`. The secret is the one the keyring already
// keeps for this key pair (a copy of the same key in another data home uses
// it too), else a new one that the keyring must take and give back unchanged
// first: a file is never wrapped with a secret the keyring does not hold.
// Empty when the keyring did not answer or take it.
std::vector<uint8_t> wrappedKeyFile(const std::string& path, EVP_PKEY* key)
{
    const std::shared_ptr<KeyWrappingStore> store = KeyWrappingStore::installed();
    const std::string name = secretName(path, key);
    if (!store || name.empty())
        return {};
    WrappingKey secret {};
    WrappingKey readBack {};
    std::vector<uint8_t> file;
    const KeyWrappingStore::Result kept = store->lookup(name, secret);
    if (kept == KeyWrappingStore::Result::Ok) {
        file = WrappedKeyFile::wrap(key, secret);
    } else if (kept == KeyWrappingStore::Result::NotFound && RAND_bytes(secret.data(), static_cast<int>(secret.size())) == 1
        && store->store(name, secret) == KeyWrappingStore::Result::Ok) {
        // The secret is in the keyring; the file still holds what it held.
        StoreFiles::stepDone();
        if (store->lookup(name, readBack) == KeyWrappingStore::Result::Ok && readBack == secret)
            file = WrappedKeyFile::wrap(key, secret);
    }
    OPENSSL_cleanse(secret.data(), secret.size());
    OPENSSL_cleanse(readBack.data(), readBack.size());
    return file;
}

// Replaces the key file at `path` with `file` (atomically, 0600) and wipes
// the bytes.
ErrorInfo replaceKeyFile(const std::string& path, std::vector<uint8_t>& file)
{
    const ErrorInfo result = StoreFiles::writeFileAtomically(path, file.data(), file.size(), 0600);
    OPENSSL_cleanse(file.data(), file.size());
    return result;
}

// Writes `key` to the key file at `path` kept as `protection` asks; `plain`
// tells whether it went to a plain file.
ErrorInfo saveKeyFile(const std::string& path, EVP_PKEY* key, KeyContainer::Protection protection, bool* plain)
{
    if (plain)
        *plain = false;
    if (protection != KeyContainer::Protection::Plain) {
        std::vector<uint8_t> file = wrappedKeyFile(path, key);
        if (!file.empty())
            return replaceKeyFile(path, file);
        if (protection == KeyContainer::Protection::Keyring)
            return ErrorInfo(ErrorCode::KeyringUnavailable, CategorySystem);
    }
    std::vector<uint8_t> file = plainKeyFile(key);
    if (file.empty())
        return ErrorInfo(ErrorCode::CannotMake, CategorySystem);
    const ErrorInfo result = replaceKeyFile(path, file);
    if (plain)
        *plain = result.ok();
    return result;
}

// Serialises key creation within the process, so two threads creating the
// same identity do not make two key pairs.
std::mutex& createMutex()
{
    static std::mutex mutex;
    return mutex;
}

class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : m_fd(::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

// The key file whose public key is `certificate`'s; empty when none is.
std::string keyFileFor(X509* certificate)
{
    const EVP_PKEY* wanted = certificate ? X509_get0_pubkey(certificate) : nullptr;
    if (!wanted)
        return {};
    for (const std::u16string& file : KeyContainer::keyFiles()) {
        const PublicKey key = KeyContainer::publicKeyOf(file);
        if (key && EVP_PKEY_eq(key.get(), wanted) == 1)
            return toUtf8(file);
    }
    ERR_clear_error();
    return {};
}

} // namespace

bool KeyContainer::acquireContext()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = initialise(); });
    return ready;
}

std::u16string KeyContainer::folderPath()
{
    const std::string home = StoreFiles::dataHome();
    if (home.empty())
        return {};
    return fromUtf8(home + "/" + KeysFolderName);
}

std::u16string KeyContainer::containerFilePath(const std::u16string& name)
{
    return fromUtf8(containerFile(name));
}

bool KeyContainer::exists(const std::u16string& name)
{
    // A wrapped key is there whether or not the keyring is open now.
    return !name.empty() && static_cast<bool>(publicKeyOf(containerFilePath(name)));
}

bool KeyContainer::isWrapped(const std::u16string& name)
{
    const std::string path = name.empty() ? std::string() : containerFile(name);
    std::vector<uint8_t> bytes;
    if (path.empty() || !StoreFiles::readWholeFile(path, MaxKeyFileSize, bytes).ok())
        return false;
    const bool wrapped = WrappedKeyFile::isWrapped(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return wrapped;
}

std::optional<TokenKeyRecord> KeyContainer::tokenRecord(const std::u16string& name)
{
    const std::string path = name.empty() ? std::string() : containerFile(name);
    std::vector<uint8_t> bytes;
    if (path.empty() || !StoreFiles::readWholeFile(path, MaxKeyFileSize, bytes).ok())
        return std::nullopt;
    std::optional<TokenKeyRecord> record = TokenKeyRecord::parse(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return record;
}

bool KeyContainer::isOnToken(const std::u16string& name)
{
    return tokenRecord(name).has_value();
}

ErrorInfo KeyContainer::saveTokenRecord(const std::u16string& name, const std::vector<uint8_t>& record)
{
    std::string path;
    std::string folder;
    if (const ErrorInfo location = containerLocation(name, path, folder); !location.ok())
        return location;
    if (const ErrorInfo folderResult = StoreFiles::ensurePrivateFolder(folder); !folderResult.ok())
        return folderResult;
    std::lock_guard lock(createMutex());
    const FolderLock folderLock(folder);
    std::vector<uint8_t> existing;
    const ErrorInfo readResult = StoreFiles::readWholeFile(path, MaxKeyFileSize, existing);
    OPENSSL_cleanse(existing.data(), existing.size());
    if (readResult.ok())
        return ErrorInfo(ErrorCode::AlreadyExists, CategorySystem);
    if (readResult.code() != ErrorCode::FileNotFound)
        return readResult;
    return StoreFiles::writeFileAtomically(path, record.data(), record.size(), 0600);
}

ErrorInfo KeyContainer::removeTokenRecord(const std::u16string& name)
{
    std::string path;
    std::string folder;
    if (const ErrorInfo location = containerLocation(name, path, folder); !location.ok())
        return location;
    std::lock_guard lock(createMutex());
    const FolderLock folderLock(folder);
    if (!isOnToken(name))
        return ErrorInfo(ErrorCode::InvalidParameter, CategorySystem);
    if (::unlink(path.c_str()) != 0)
        return ErrorInfo(lastSystemError(), CategorySystem);
    return ErrorInfo();
}

ErrorInfo KeyContainer::replaceTokenRecord(const std::u16string& name, EVP_PKEY* key, bool* plain)
{
    if (plain)
        *plain = false;
    if (!key)
        return ErrorInfo(ErrorCode::InvalidParameter, CategorySystem);
    std::string path;
    std::string folder;
    if (const ErrorInfo location = containerLocation(name, path, folder); !location.ok())
        return location;
    // Under the folder's lock from the look at the file to its replacement,
    // so a key that another process put there meanwhile is never replaced.
    std::lock_guard lock(createMutex());
    const FolderLock folderLock(folder);
    std::vector<uint8_t> bytes;
    const ErrorInfo readResult = StoreFiles::readWholeFile(path, MaxKeyFileSize, bytes);
    const bool record = readResult.ok() && TokenKeyRecord::isRecord(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (!readResult.ok())
        return readResult;
    if (record)
        return saveKeyFile(path, key, Protection::KeyringIfAvailable, plain);
    const PublicKey held = publicKeyOf(fromUtf8(path));
    if (!held || EVP_PKEY_eq(held.get(), key) != 1)
        return ErrorInfo(ErrorCode::AlreadyExists, CategorySystem);
    if (plain)
        *plain = !isWrapped(name);
    return ErrorInfo();
}

Result<PrivateKey> KeyContainer::loadKey(const std::u16string& name)
{
    if (name.empty())
        return ErrorInfo::system(ErrorCode::InvalidParameter);
    return loadKeyFile(containerFile(name));
}

bool KeyContainer::keyringAvailable()
{
    const std::shared_ptr<KeyWrappingStore> store = KeyWrappingStore::installed();
    if (!store)
        return false;
    // A name no key file has: only whether the keyring answers matters.
    WrappingKey secret {};
    const KeyWrappingStore::Result result = store->lookup(".availability", secret);
    OPENSSL_cleanse(secret.data(), secret.size());
    return result != KeyWrappingStore::Result::Unavailable;
}

bool KeyContainer::isKeyKeeperError(const ErrorInfo& error)
{
    switch (error.code()) {
    case ErrorCode::KeyringUnavailable:
    case ErrorCode::KeyringSecretMissing:
    case ErrorCode::TokenAbsent:
    case ErrorCode::TokenPinWrong:
    case ErrorCode::TokenPinWrongFewTries:
    case ErrorCode::TokenPinWrongFinalTry:
    case ErrorCode::TokenPinBlocked:
    case ErrorCode::TokenKeyMissing:
    case ErrorCode::TokenFailed:
        return true;
    case ErrorCode::Cancelled:
        return error.category() == CategoryCancelled;
    default:
        return false;
    }
}

std::vector<std::u16string> KeyContainer::keyFiles()
{
    std::vector<std::u16string> files;
    const std::string folder = toUtf8(folderPath());
    if (folder.empty())
        return files;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return files;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (isKeyFileName(entry->d_name))
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        files.push_back(fromUtf8(folder + "/" + name));
    return files;
}

PublicKey KeyContainer::publicKeyOf(const std::u16string& path)
{
    if (!acquireContext())
        return PublicKey();
    std::vector<uint8_t> bytes;
    if (!StoreFiles::readWholeFile(toUtf8(path), MaxKeyFileSize, bytes).ok())
        return PublicKey();
    if (TokenKeyRecord::isRecord(bytes)) {
        const std::optional<TokenKeyRecord> record = TokenKeyRecord::parse(bytes);
        return record ? record->publicKey() : PublicKey();
    }
    const PrivateKey key = WrappedKeyFile::isWrapped(bytes) ? WrappedKeyFile::publicKey(bytes) : parseKey(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (!key)
        return PublicKey();
    // Only the public half leaves: re-read from its SubjectPublicKeyInfo.
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key.get(), &der);
    if (length <= 0)
        return PublicKey();
    const unsigned char* p = der;
    PublicKey publicKey(d2i_PUBKEY(nullptr, &p, length));
    OPENSSL_free(der);
    return publicKey;
}

bool KeyContainer::holdsKeyFor(X509* certificate)
{
    return !keyFileFor(certificate).empty();
}

Result<PrivateKey> KeyContainer::keyFor(X509* certificate)
{
    const std::string path = keyFileFor(certificate);
    if (path.empty())
        return ErrorInfo::system(ErrorCode::FileNotFound);
    Result<PrivateKey> key = loadKeyFile(path);
    if (key && X509_check_private_key(certificate, key.value().get()) == 1)
        return key;
    ERR_clear_error();
    // The file's public data names this key pair, its private key is another.
    return key ? ErrorInfo::system(ErrorCode::NteNoKey) : key.error();
}

Result<PrivateKey> KeyContainer::loadKeyFile(const std::string& path)
{
    if (path.empty())
        return ErrorInfo::system(ErrorCode::PathNotFound);
    if (!acquireContext())
        return ErrorInfo::system(ErrorCode::CannotMake);
    std::vector<uint8_t> bytes;
    const ErrorInfo readResult = StoreFiles::readWholeFile(path, MaxKeyFileSize, bytes);
    if (!readResult.ok())
        return readResult;
    Result<PrivateKey> key = keyFromFile(path, bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (key) {
        // A key folder or file left open to others (by a copy, a restore by
        // hand, an older version) is made private again before the key is used.
        (void)StoreFiles::ensurePrivateFolder(toUtf8(folderPath()));
        ::chmod(path.c_str(), 0600);
    }
    return key;
}

ErrorInfo KeyContainer::saveKey(const std::u16string& name, EVP_PKEY* key, Protection protection, bool* plain)
{
    if (plain)
        *plain = false;
    if (!key)
        return ErrorInfo(ErrorCode::InvalidParameter, CategorySystem);
    std::string path;
    std::string folder;
    if (const ErrorInfo location = containerLocation(name, path, folder); !location.ok())
        return location;
    const ErrorInfo folderResult = StoreFiles::ensurePrivateFolder(folder);
    if (!folderResult.ok())
        return folderResult;
    std::lock_guard lock(createMutex());
    const FolderLock folderLock(folder);
    return saveKeyFile(path, key, protection, plain);
}

ErrorInfo KeyContainer::changeProtection(const std::u16string& name, Protection protection, bool* changed)
{
    if (changed)
        *changed = false;
    if (protection == Protection::KeyringIfAvailable)
        return ErrorInfo(ErrorCode::InvalidParameter, CategorySystem);
    std::string path;
    std::string folder;
    if (const ErrorInfo location = containerLocation(name, path, folder); !location.ok())
        return location;

    // Under the folder's lock from the first read to the last write, so two
    // processes never interleave: the file always matches the secret the
    // keyring holds for it, or is plain.
    std::lock_guard lock(createMutex());
    const FolderLock folderLock(folder);
    std::vector<uint8_t> bytes;
    ErrorInfo result = StoreFiles::readWholeFile(path, MaxKeyFileSize, bytes);
    if (!result.ok())
        return result;
    if (TokenKeyRecord::isRecord(bytes))
        return ErrorInfo(ErrorCode::NotSupported, CategorySystem);
    const bool wrapped = WrappedKeyFile::isWrapped(bytes);
    if (wrapped == (protection == Protection::Keyring)) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        return ErrorInfo();
    }
    const Result<PrivateKey> key = keyFromFile(path, bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (!key)
        return key.error();
    result = saveKeyFile(path, key.value().get(), protection, nullptr);
    if (!result.ok())
        return result;
    if (changed)
        *changed = true;
    // The secret stays in the keyring: a copy of this key pair wrapped in
    // another data home may still need it, and without a wrapped file it
    // opens nothing.
    return ErrorInfo();
}

Result<PrivateKey> KeyContainer::loadOrCreateKey(const std::u16string& name, bool* createdPlain)
{
    if (createdPlain)
        *createdPlain = false;
    std::string path;
    std::string folder;
    ErrorInfo prepared = containerLocation(name, path, folder);
    if (prepared.ok())
        prepared = StoreFiles::ensurePrivateFolder(folder);
    if (!prepared.ok())
        return prepared;

    // One creator at a time, in this process (mutex) and across processes
    // (a lock file in the folder), so an identity never gets two key pairs.
    std::lock_guard lock(createMutex());
    const FolderLock folderLock(folder);
    std::vector<uint8_t> bytes;
    const ErrorInfo readResult = StoreFiles::readWholeFile(path, MaxKeyFileSize, bytes);
    if (readResult.ok()) {
        // An existing file is kept whatever it holds, also when its key cannot
        // be read now (a damaged file, a locked keyring): nothing deletes or
        // replaces a container.
        Result<PrivateKey> key = keyFromFile(path, bytes);
        OPENSSL_cleanse(bytes.data(), bytes.size());
        return key;
    }
    if (readResult.code() != ErrorCode::FileNotFound)
        return readResult;

    EVP_PKEY* generated = EVP_RSA_gen(static_cast<unsigned int>(IdentityKeyBits));
    if (!generated)
        return ErrorInfo::system(ErrorCode::CannotMake);
    PrivateKey key(generated);
    const ErrorInfo writeResult = saveKeyFile(path, key.get(), Protection::KeyringIfAvailable, createdPlain);
    if (!writeResult.ok()) {
        if (createdPlain)
            *createdPlain = false;
        return writeResult;
    }
    return key;
}

} // namespace PxaUtils
