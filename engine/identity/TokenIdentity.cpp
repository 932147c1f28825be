#include "identity/TokenIdentity.h"

#include "core/OpenSslUtil.h"
#include "core/SystemError.h"
#include "core/Utf.h"
#include "identity/IdentityCertificate.h"
#include "identity/KeyContainer.h"
#include "identity/KeyWrappingStore.h"
#include "token/TokenPin.h"
#include "token/TokenRsaKey.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <ctime>
#include <optional>

namespace PxaUtils::TokenIdentity {

namespace {

ErrorInfo failure(uint32_t code)
{
    if (code == ErrorCode::Success)
        return ErrorInfo();
    return ErrorInfo(code, code == ErrorCode::Cancelled ? CategoryCancelled : CategorySystem);
}

template <typename T>
std::vector<unsigned char> der(int (*encode)(const T*, unsigned char**), const T* object)
{
    unsigned char* out = nullptr;
    const int length = encode(object, &out);
    if (length <= 0)
        return {};
    std::vector<unsigned char> bytes(out, out + length);
    OPENSSL_free(out);
    return bytes;
}

std::vector<unsigned char> publicKeyDer(const EVP_PKEY* key)
{
    unsigned char* out = nullptr;
    const int length = i2d_PUBKEY(key, &out);
    if (length <= 0)
        return {};
    std::vector<unsigned char> bytes(out, out + length);
    OPENSSL_free(out);
    return bytes;
}

// A token's existing identity: a certificate with an RSA key of enough bits
// whose private key, under the same id, is on the token too.
struct Existing {
    Ossl::X509Ptr certificate;
    std::vector<unsigned char> id;
    CK_OBJECT_HANDLE key = CK_INVALID_HANDLE;
};

std::optional<Existing> existingIdentity(TokenSession& session)
{
    for (const TokenCertificate& found : session.certificates()) {
        const unsigned char* p = found.der.data();
        Ossl::X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(found.der.size())));
        const EVP_PKEY* publicKey = cert ? X509_get0_pubkey(cert.get()) : nullptr;
        if (!publicKey || EVP_PKEY_get_base_id(publicKey) != EVP_PKEY_RSA || EVP_PKEY_get_bits(publicKey) < MinimumKeyBits
            || found.id.empty())
            continue;
        const CK_OBJECT_HANDLE key = session.privateKey(found.id);
        if (key == CK_INVALID_HANDLE)
            continue;
        return Existing {std::move(cert), found.id, key};
    }
    ERR_clear_error();
    return std::nullopt;
}

// The record URI: the token by label and serial number, the key by id, and
// the module the user named (none: p11-kit's configured modules).
Pkcs11Uri recordUri(const Pkcs11Uri& chosen, const TokenInfo& token, const std::vector<unsigned char>& id)
{
    Pkcs11Uri uri;
    uri.token = token.label;
    uri.serial = token.serial;
    uri.id = id;
    uri.type = "private";
    uri.modulePath = chosen.modulePath;
    uri.moduleName = chosen.moduleName;
    return uri;
}

// Stores `certificate` on the token with `id` and `label`.
ErrorInfo putCertificate(TokenSession& session, X509* certificate, const std::vector<unsigned char>& id,
    const std::string& label)
{
    const std::vector<unsigned char> serial = der(i2d_ASN1_INTEGER, X509_get0_serialNumber(certificate));
    const std::vector<unsigned char> subject = der<X509_NAME>(i2d_X509_NAME, X509_get_subject_name(certificate));
    const std::vector<unsigned char> issuer = der<X509_NAME>(i2d_X509_NAME, X509_get_issuer_name(certificate));
    const std::vector<unsigned char> value = der<X509>(i2d_X509, certificate);
    return session.storeCertificate(value, subject, issuer, serial, id, label);
}

} // namespace

Result<std::vector<TokenInfo>> tokens(const std::string& uriText)
{
    const std::optional<Pkcs11Uri> uri = Pkcs11Uri::parse(uriText.empty() ? std::string("pkcs11:") : uriText);
    if (!uri)
        return failure(ErrorCode::InvalidParameter);
    return TokenSession::tokens(*uri);
}

Result<std::shared_ptr<TokenSession>> login(const std::string& uriText)
{
    const std::optional<Pkcs11Uri> uri = Pkcs11Uri::parse(uriText.empty() ? std::string("pkcs11:") : uriText);
    if (!uri)
        return failure(ErrorCode::InvalidParameter);
    if (!KeyContainer::acquireContext())
        return failure(ErrorCode::CannotMake);
    setTokenMessageLabel(uri->token);
    Result<std::shared_ptr<TokenSession>> session = TokenSession::open(*uri, true);
    if (!session)
        return session;
    setTokenMessageLabel(session.value()->info().label);
    if (const ErrorInfo result = session.value()->login(); !result.ok())
        return result;
    return session;
}

Result<Created> create(const std::u16string& ownerName, const std::string& uriText)
{
    const Result<std::shared_ptr<TokenSession>> session = login(uriText);
    if (!session)
        return session.error();
    return create(ownerName, uriText, session.value());
}

Result<Created> create(
    const std::u16string& ownerName, const std::string& uriText, const std::shared_ptr<TokenSession>& session)
{
    Created created;
    const std::optional<Pkcs11Uri> uri = Pkcs11Uri::parse(uriText.empty() ? std::string("pkcs11:") : uriText);
    if (!uri || !session)
        return failure(ErrorCode::InvalidParameter);
    ErrorInfo result;
    CertRef certificate;
    std::vector<unsigned char> id;
    std::u16string name = ownerName;
    if (std::optional<Existing> existing = existingIdentity(*session)) {
        const std::u16string commonName = CertRef::adopt(X509_dup(existing->certificate.get())).commonName();
        if (commonName.empty() || (!name.empty() && name != commonName))
            return failure(ErrorCode::InvalidName);
        name = commonName;
        if (KeyContainer::exists(name))
            return failure(ErrorCode::AlreadyExists);
        certificate = CertRef::adopt(existing->certificate.release());
        certificate.setProperties({CertStore::IdentityDescription, CertStore::IdentityFriendlyName, name});
        id = existing->id;
    } else {
        // Checked before anything is made on the token.
        if (!CertStore::isValidIdentityName(name))
            return failure(ErrorCode::InvalidName);
        if (KeyContainer::exists(name))
            return failure(ErrorCode::AlreadyExists);
        id.resize(16);
        if (RAND_bytes(id.data(), static_cast<int>(id.size())) != 1)
            return failure(ErrorCode::CannotMake);
        const std::string label = toUtf8(name);
        CK_OBJECT_HANDLE keyHandle = CK_INVALID_HANDLE;
        if (result = session->generateRsaKeyPair(KeyContainer::IdentityKeyBits, id, label, keyHandle); !result.ok())
            return result;
        const PrivateKey key(tokenRsaKey(session, keyHandle));
        Result<CertRef> made = key ? CertStore::createIdentityCertificateWithKey(name, CertStore::IdentityTitle,
                                         CertStore::IdentityDescription, CertStore::IdentityFriendlyName, key.get(),
                                         static_cast<int64_t>(std::time(nullptr)))
                                   : Result<CertRef>(failure(ErrorCode::CannotMake));
        if (!made) {
            (void)session->removeObjects(id);
            return made.error();
        }
        certificate = made.take();
        if (result = putCertificate(*session, certificate.x509(), id, label); !result.ok()) {
            (void)session->removeObjects(id);
            return result;
        }
        created.generated = true;
    }

    TokenKeyRecord record;
    record.uri = recordUri(*uri, session->info(), id);
    record.publicKeyDer = publicKeyDer(X509_get0_pubkey(certificate.x509()));
    if (result = KeyContainer::saveTokenRecord(name, record.bytes()); !result.ok()) {
        if (created.generated)
            (void)session->removeObjects(id);
        created.generated = false;
        return result;
    }
    created.identity = CertItem(std::move(certificate), name);
    return created;
}

Result<PrivateKey> openKey(const TokenKeyRecord& record)
{
    setTokenMessageLabel(record.uri.token);
    // What is only read ahead of an operation (who signed a package before
    // it is opened) asks the user nothing: no PIN, no PIN pad, no waiting
    // for the token, as the keyring shows no unlock prompt then.
    const bool mayAsk = KeyWrappingStore::promptsAllowed();
    Result<std::shared_ptr<TokenSession>> opened = TokenSession::open(record.uri, false);
    // An absent token may be inserted while the window waits for it.
    const std::shared_ptr<TokenPinSource> source = TokenPinSource::installed();
    while (!opened && mayAsk && opened.error().code() == ErrorCode::TokenAbsent && source
        && source->waitForToken(record.uri.token,
            [&record] { return !TokenSession::tokens(record.uri).valueOr({}).empty(); }))
        opened = TokenSession::open(record.uri, false);
    if (!opened)
        return opened.error();
    const std::shared_ptr<TokenSession> session = opened.take();
    if (const ErrorInfo result = session->login(mayAsk); !result.ok())
        return result;
    const CK_OBJECT_HANDLE handle = session->privateKey(record.uri.id);
    PrivateKey key(handle == CK_INVALID_HANDLE ? nullptr : tokenRsaKey(session, handle));
    const PublicKey expected = record.publicKey();
    if (!key || !expected || EVP_PKEY_eq(key.get(), expected.get()) != 1) {
        ERR_clear_error();
        return failure(ErrorCode::TokenKeyMissing);
    }
    return key;
}

ErrorInfo storeCertificate(const TokenKeyRecord& record, const CertRef& certificate)
{
    setTokenMessageLabel(record.uri.token);
    const Result<std::shared_ptr<TokenSession>> opened = TokenSession::open(record.uri, true);
    if (!opened)
        return opened.error();
    const std::shared_ptr<TokenSession>& session = opened.value();
    ErrorInfo result;
    const std::vector<TokenCertificate> kept = session->certificates();
    std::string label = toUtf8(certificate.commonName());
    for (const TokenCertificate& old : kept)
        if (old.id == record.uri.id && !old.label.empty())
            label = old.label;
    if (result = putCertificate(*session, certificate.x509(), record.uri.id, label); !result.ok())
        return result;
    // The new one is there: the old ones under the key's id go.
    const std::vector<uint8_t> fresh = certificate.der();
    for (const TokenCertificate& old : kept)
        if (old.id == record.uri.id && old.der != fresh)
            (void)session->removeCertificate(old.der);
    return ErrorInfo();
}

} // namespace PxaUtils::TokenIdentity
