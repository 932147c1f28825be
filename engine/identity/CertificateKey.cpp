#include "identity/CertificateKey.h"

#include "certstore/CertStore.h"
#include "identity/IdentityCertificate.h"
#include "identity/KeyContainer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <vector>

namespace PxaUtils::CertStore {

namespace {

// True when the key container `name` holds the key pair of `cert`'s public
// key. Compares public keys only, so a wrapped key is found without the
// keyring.
bool containerHoldsKeyOf(const std::u16string& name, const CertRef& cert)
{
    if (name.empty() || !cert)
        return false;
    const PublicKey key = KeyContainer::publicKeyOf(KeyContainer::containerFilePath(name));
    return key && EVP_PKEY_eq(X509_get0_pubkey(cert.x509()), key.get()) == 1;
}

} // namespace

CertRef findOwnCertificate()
{
    const std::u16string own = ownSubject();
    if (own.empty())
        return {};
    std::vector<CertRef> all;
    if (!enumerate(all).ok())
        return {};
    for (const CertRef& cert : all)
        if (cert.commonName() == own && hasPrivateKey(cert))
            return cert;
    return {};
}

bool hasPrivateKey(const CertRef& cert)
{
    if (!cert)
        return false;
    std::u16string container = cert.properties().keyContainer;
    if (container.empty())
        container = findInStore(cert).properties().keyContainer;
    return containerHoldsKeyOf(container, cert);
}

Result<PrivateKey> privateKeyFor(const CertRef& cert)
{
    if (!cert)
        return ErrorInfo::system(ErrorCode::InvalidParameter);
    std::u16string container = cert.properties().keyContainer;
    if (container.empty())
        container = findInStore(cert).properties().keyContainer;
    if (container.empty())
        return ErrorInfo::system(ErrorCode::NteNoKey);
    Result<PrivateKey> key = KeyContainer::loadKey(container);
    if (!key || X509_check_private_key(cert.x509(), key.value().get()) != 1) {
        ERR_clear_error();
        return key ? ErrorInfo::system(ErrorCode::NteNoKey) : key.error();
    }
    return key;
}

CertProperties relistedProperties(const CertRef& cert)
{
    const std::u16string name = cert ? cert.commonName() : std::u16string();
    if (!containerHoldsKeyOf(name, cert))
        return {};
    return { IdentityDescription, IdentityFriendlyName, name };
}

} // namespace PxaUtils::CertStore
