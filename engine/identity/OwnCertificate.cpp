#include "identity/OwnCertificate.h"

#include "certstore/CertStore.h"
#include "identity/KeyContainer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace PxaUtils::OwnCertificate {

namespace {

bool isAmong(const std::vector<PublicKey>& keys, X509* cert)
{
    const EVP_PKEY* key = X509_get0_pubkey(cert);
    for (const PublicKey& held : keys)
        if (key && EVP_PKEY_eq(held.get(), key) == 1)
            return true;
    ERR_clear_error();
    return false;
}

} // namespace

CertRef choose(const std::vector<CertRef>& certificates, const std::u16string& preferredName)
{
    // Each key file is read once, however many certificates there are.
    std::vector<PublicKey> keys;
    for (const std::u16string& file : KeyContainer::keyFiles())
        if (PublicKey key = KeyContainer::publicKeyOf(file))
            keys.push_back(std::move(key));
    if (keys.empty())
        return {};
    return preferredOrNewest(
        certificates, preferredName, [&keys](const CertRef& cert) { return isAmong(keys, cert.x509()); });
}

CertRef preferredOrNewest(const std::vector<CertRef>& certificates, const std::u16string& preferredName,
    const std::function<bool(const CertRef&)>& qualifies)
{
    CertRef newest;
    for (const CertRef& cert : certificates) {
        if (!cert || !qualifies(cert))
            continue;
        if (!preferredName.empty() && CertStore::displayName(cert) == preferredName)
            return cert;
        if (!newest
            || ASN1_TIME_compare(X509_get0_notBefore(cert.x509()), X509_get0_notBefore(newest.x509())) >= 0)
            newest = cert;
    }
    return newest;
}

CertRef find(const std::u16string& preferredName)
{
    std::vector<CertRef> certificates;
    if (!CertStore::enumerate(certificates).ok())
        return {};
    return choose(certificates, preferredName);
}

} // namespace PxaUtils::OwnCertificate
