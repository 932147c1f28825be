#include "identity/IdentityBackup.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "certstore/CertStore.h"
#include "identity/KeyContainer.h"
#include "identity/KeyFileState.h"
#include "core/OpenSslUtil.h"
#include "certstore/StoreFiles.h"
#include "identity/CertificateKey.h"
#include "identity/EarlierOwnCertificates.h"
#include "identity/IdentityCertificate.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <sys/stat.h>
#include <unistd.h>

namespace PxaUtils::IdentityBackup {

// The backup's certificate and key, checked: both present, the key the
// certificate's, RSA (the only kind a key container holds), and a common
// name that can name the owner.
struct OpenedBackup::Contents {
    Ossl::X509Ptr certificate;
    Ossl::PkeyPtr key;
    std::u16string ownerName;
};

namespace {

using Contents = OpenedBackup::Contents;

// A backup holds one certificate and one key: a few kilobytes. The bound
// keeps a wrong file (a film, a disk image) from being read into memory.
constexpr size_t MaxBackupSize = 1024 * 1024;
// The integrity check runs as many rounds as the file asks for, before the
// passphrase is known to be right; a file from outside must not be able to
// make that take hours.
constexpr long MaxMacIterations = 1000000;

using Pkcs12Ptr = std::unique_ptr<PKCS12, Ossl::Deleter<PKCS12_free>>;

struct X509StackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackFree>;

ErrorInfo systemError(uint32_t code)
{
    return ErrorInfo(code, CategorySystem);
}

// OpenSSL takes passphrases as C strings; one with a zero byte inside would
// be cut short there, so it is refused rather than silently shortened.
bool usablePassphrase(const std::string& passphrase)
{
    return passphrase.find('\0') == std::string::npos;
}

ErrorInfo readContents(const std::u16string& path, const std::string& passphrase, Contents& contents)
{
    if (!KeyContainer::acquireContext())
        return systemError(ErrorCode::CannotMake);
    if (!usablePassphrase(passphrase))
        return systemError(ErrorCode::InvalidPassword);

    std::vector<uint8_t> bytes;
    const ErrorInfo read = StoreFiles::readWholeFile(toUtf8(path), MaxBackupSize, bytes);
    if (!read.ok())
        return read.code() == ErrorCode::InvalidData ? systemError(ErrorCode::BadFormat) : read;
    if (bytes.empty())
        return systemError(ErrorCode::BadFormat);
    const unsigned char* p = bytes.data();
    Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size())));
    if (!p12 || p != bytes.data() + bytes.size())
        return systemError(ErrorCode::BadFormat);

    // The integrity check tells a wrong passphrase from a damaged file.
    // A backup without one cannot be told apart from a forgery, so it is
    // not taken.
    if (PKCS12_mac_present(p12.get()) != 1)
        return systemError(ErrorCode::BadFormat);
    const ASN1_INTEGER* macIterations = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &macIterations, p12.get());
    const long rounds = macIterations ? ASN1_INTEGER_get(macIterations) : 1;
    if (rounds < 1 || rounds > MaxMacIterations)
        return systemError(ErrorCode::BadFormat);
    if (PKCS12_verify_mac(p12.get(), passphrase.c_str(), static_cast<int>(passphrase.size())) != 1)
        return systemError(ErrorCode::InvalidPassword);

    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    const int parsed = PKCS12_parse(p12.get(), passphrase.c_str(), &key, &certificate, &chain);
    contents.key.reset(key);
    contents.certificate.reset(certificate);
    const X509StackPtr chainOwner(chain);
    if (parsed != 1)
        return systemError(ErrorCode::BadFormat);
    if (!contents.certificate || !contents.key || X509_check_private_key(contents.certificate.get(), contents.key.get()) != 1)
        return systemError(ErrorCode::NteNoKey);
    if (EVP_PKEY_get_base_id(contents.key.get()) != EVP_PKEY_RSA)
        return systemError(ErrorCode::NotSupported);

    const CertRef reference = CertRef::share(contents.certificate.get());
    contents.ownerName = reference.commonName();
    if (contents.ownerName.empty() || contents.ownerName.size() > CertStore::MaxNameAttributeLength
        || contents.ownerName.find(u'\0') != std::u16string::npos)
        return systemError(ErrorCode::InvalidName);
    return ErrorInfo();
}

CertItem identityOf(const Contents& contents)
{
    CertRef certificate = CertRef::share(contents.certificate.get());
    certificate.setProperties(
        {CertStore::IdentityDescription, CertStore::IdentityFriendlyName, contents.ownerName});
    return CertItem(certificate, contents.ownerName);
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The container named after the owner may already hold this very key (a
// restore repeated, or an identity whose certificate alone was lost); another
// key there is never replaced. The key pair is told by the file's public key,
// which a wrapped file keeps in the clear. A file of this key pair whose
// private key no longer opens (its keyring secret is gone, its encrypted part
// is damaged) is written again from the backup; one whose keyring is only
// locked now is kept.
// A token record is looked at as a file only: the token is never asked. It
// is replaced by moveOffToken alone (`tokenRecordAllowed` lets it pass).
ErrorInfo checkContainer(const Contents& contents, bool& keyPresent, bool tokenRecordAllowed = false)
{
    const std::string keyPath = toUtf8(KeyContainer::containerFilePath(contents.ownerName));
    if (keyPath.empty() || KeyContainer::folderPath().empty())
        return systemError(ErrorCode::PathNotFound);
    keyPresent = fileExists(keyPath);
    if (keyPresent && KeyContainer::isOnToken(contents.ownerName))
        return tokenRecordAllowed ? ErrorInfo() : systemError(ErrorCode::AlreadyExists);
    if (keyPresent) {
        const PublicKey existing = KeyContainer::publicKeyOf(fromUtf8(keyPath));
        // A file that holds no key anyone could read (cut short, overwritten,
        // a FIFO, not readable) is written again from the backup.
        if (!existing) {
            keyPresent = false;
            return ErrorInfo();
        }
        if (EVP_PKEY_eq(existing.get(), contents.key.get()) != 1)
            return systemError(ErrorCode::AlreadyExists);
        const Result<PrivateKey> loaded = KeyContainer::loadKey(contents.ownerName);
        if (!loaded && loaded.error().code() != ErrorCode::KeyringUnavailable)
            keyPresent = false;
    }
    return ErrorInfo();
}

} // namespace

ErrorInfo writeBackup(const std::u16string& path, const CertRef& certificate, const std::u16string& friendlyName,
    const std::string& passphrase)
{
    if (path.empty() || !certificate || passphrase.empty() || !usablePassphrase(passphrase))
        return systemError(ErrorCode::InvalidParameter);
    if (!KeyContainer::acquireContext())
        return systemError(ErrorCode::CannotMake);
    const Result<PrivateKey> found = CertStore::privateKeyFor(certificate);
    if (!found) {
        // A key the keyring guards and cannot give now says so.
        if (KeyContainer::isKeyKeeperError(found.error()))
            return found.error();
        return systemError(ErrorCode::NteNoKey);
    }
    const PrivateKey& key = found.value();

    // AES-256-CBC with PBKDF2 (HMAC-SHA-256) for the key and the
    // certificate, and an HMAC-SHA-256 over the whole, as OpenSSL 3 makes
    // PKCS#12 files by default; only the iteration counts are raised.
    const std::string name = toUtf8(friendlyName);
    Pkcs12Ptr p12(PKCS12_create(passphrase.c_str(), name.empty() ? nullptr : name.c_str(), key.get(),
        certificate.x509(), nullptr, NID_aes_256_cbc, NID_aes_256_cbc, Iterations, Iterations, 0));
    if (!p12)
        return systemError(ErrorCode::CannotMake);
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(p12.get(), &der);
    if (length <= 0)
        return systemError(ErrorCode::CannotMake);
    const ErrorInfo written = StoreFiles::writeUserFile(toUtf8(path), der, static_cast<size_t>(length), 0600);
    OPENSSL_clear_free(der, static_cast<size_t>(length));
    return written;
}

OpenedBackup::OpenedBackup() = default;
OpenedBackup::~OpenedBackup() = default;

ErrorInfo OpenedBackup::open(const std::u16string& path, const std::string& passphrase)
{
    m_contents.reset();
    m_identity = CertItem();
    auto contents = std::make_unique<Contents>();
    ErrorInfo result = readContents(path, passphrase, *contents);
    bool keyPresent = false;
    if (result.ok())
        result = checkContainer(*contents, keyPresent, true);
    if (!result.ok())
        return result;
    m_identity = identityOf(*contents);
    m_contents = std::move(contents);
    return result;
}

ErrorInfo OpenedBackup::restore()
{
    if (!m_contents)
        return systemError(ErrorCode::InvalidData);
    const Contents& contents = *m_contents;
    const std::string keyPath = toUtf8(KeyContainer::containerFilePath(contents.ownerName));
    m_keyPlain = false;
    const bool fileExisted = fileExists(keyPath);
    bool keyPresent = false;
    ErrorInfo result = checkContainer(contents, keyPresent);
    if (!result.ok())
        return result;
    if (!CertStore::openStore())
        return systemError(ErrorCode::PathNotFound);

    const bool keyWritten = !keyPresent;
    if (keyWritten) {
        // Wrapped with a keyring secret where a keyring takes one.
        result = KeyContainer::saveKey(
            contents.ownerName, contents.key.get(), KeyContainer::Protection::KeyringIfAvailable, &m_keyPlain);
        if (!result.ok())
            return result;
    }

    const ErrorInfo added = CertStore::addCertificate(m_identity.certificate());
    if (!added.ok()) {
        // Leave no key behind that this restore put there alone.
        if (keyWritten && !fileExisted)
            ::unlink(keyPath.c_str());
        return added;
    }
    return ErrorInfo();
}

bool OpenedBackup::restoresLostKeyOf(const std::u16string& ownerName) const
{
    // A key on a token is not lost: it is moved off the token, if at all.
    if (!m_contents || ownerName.empty() || ownerName != m_contents->ownerName
        || !CertStore::findInStore(m_identity.certificate()) || KeyContainer::isOnToken(ownerName))
        return false;
    // The owner's key file is missing, cannot be read or is damaged, or its
    // keyring secret is gone: in each case the backup's key is what mends it.
    X509* certificate = m_identity.certificate().x509();
    if (inspectKeyFile(ownerName, certificate).condition != KeyFileCondition::Usable)
        return true;
    const Result<PrivateKey> key = KeyContainer::keyFor(certificate);
    if (key)
        return false;
    const ErrorInfo& keyError = key.error();
    return keyError.code() == ErrorCode::KeyringSecretMissing
        || keyFileStateAfterLoad(ownerName, certificate, keyError.code()).condition != KeyFileCondition::Usable;
}

namespace {

// The store's certificate named `ownerName` that is not the backup's and not
// of its key: the one a move off the token replaces (the token's own).
CertRef certificateToReplace(const Contents& contents, const CertRef& backupCertificate)
{
    std::vector<CertItem> items;
    if (!CertStore::listStoreItems(items).ok())
        return CertRef();
    for (const CertItem& item : items)
        if (item.name() == contents.ownerName && !CertStore::sameCertificate(item.certificate(), backupCertificate)
            && EVP_PKEY_eq(X509_get0_pubkey(item.certificate().x509()), contents.key.get()) != 1)
            return item.certificate();
    return CertRef();
}

} // namespace

bool OpenedBackup::movesOffTokenOf(const std::u16string& ownerName) const
{
    if (!m_contents || ownerName.empty() || ownerName != m_contents->ownerName)
        return false;
    if (KeyContainer::isOnToken(ownerName))
        return true;
    const PublicKey held = KeyContainer::publicKeyOf(KeyContainer::containerFilePath(ownerName));
    return held && EVP_PKEY_eq(held.get(), m_contents->key.get()) == 1
        && certificateToReplace(*m_contents, m_identity.certificate());
}

ErrorInfo OpenedBackup::moveOffToken()
{
    if (!m_contents)
        return systemError(ErrorCode::InvalidData);
    m_keyPlain = false;
    if (!CertStore::openStore())
        return systemError(ErrorCode::PathNotFound);
    const CertRef& restored = m_identity.certificate();
    const CertRef own = certificateToReplace(*m_contents, restored);
    // The token's certificate stays known as the user's, so a package made
    // for it is still told apart from one for somebody else; the backup's
    // joins it, as every own certificate does.
    if ((own && !EarlierOwnCertificates::keep(own)) || !EarlierOwnCertificates::keep(restored))
        return systemError(ErrorCode::CannotMake);
    // One atomic replacement of the record: until it the identity is on the
    // token, after it the backup's key is at hand (the earlier own
    // certificates name its certificate), and the store follows.
    ErrorInfo result = KeyContainer::replaceTokenRecord(m_contents->ownerName, m_contents->key.get(), &m_keyPlain);
    if (!result.ok())
        return result;
    // Replacing also drops a copy of the backup's certificate that a repair
    // listed again after a move stopped half-way.
    return own ? CertStore::replaceCertificate(own, restored) : CertStore::addCertificate(restored);
}

ErrorInfo inspectBackup(const std::u16string& path, const std::string& passphrase, CertItem& identity)
{
    OpenedBackup backup;
    const ErrorInfo result = backup.open(path, passphrase);
    if (result.ok())
        identity = backup.identity();
    return result;
}

ErrorInfo restoreBackup(const std::u16string& path, const std::string& passphrase, CertItem& identity)
{
    OpenedBackup backup;
    ErrorInfo result = backup.open(path, passphrase);
    if (result.ok())
        result = backup.restore();
    if (result.ok())
        identity = backup.identity();
    return result;
}

} // namespace PxaUtils::IdentityBackup
