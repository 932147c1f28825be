#include "contacts/ContactCertificateUpdate.h"

#include "certstore/CertStore.h"
#include "certstore/CertificateValidity.h"
#include "contacts/ContactNameRules.h"
#include "core/SystemError.h"
#include "core/Utf.h"
#include "identity/CertificateKey.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <vector>

namespace PxaUtils::ContactCertificateUpdate {

CertRef renewedFrom(const CertRef& cert)
{
    if (!cert)
        return {};
    X509* x509 = cert.x509();
    if (!sameNameBytes(X509_get_subject_name(x509), X509_get_issuer_name(x509)))
        return {};
    int64_t notBefore = 0;
    int64_t newUntil = 0;
    if (!validityPeriod(cert, notBefore, newUntil))
        return {};
    const std::u16string name = CertStore::displayName(cert);
    std::vector<CertRef> stored;
    if (name.empty() || !CertStore::enumerate(stored).ok())
        return {};
    for (const CertRef& candidate : stored) {
        if (candidate.sameCertificate(cert) || CertStore::displayName(candidate) != name)
            continue;
        if (!candidate.properties().keyContainer.empty() || CertStore::hasPrivateKey(candidate))
            continue;
        EVP_PKEY* key = X509_get0_pubkey(candidate.x509());
        int64_t oldUntil = 0;
        const bool renews = key && EVP_PKEY_eq(key, X509_get0_pubkey(x509)) == 1 && X509_verify(x509, key) == 1
            && validityPeriod(candidate, notBefore, oldUntil) && newUntil > oldUntil;
        ERR_clear_error();
        return renews ? candidate : CertRef();
    }
    return {};
}

ErrorInfo apply(const CertRef& stored, const CertRef& cert)
{
    return CertStore::replaceCertificate(stored, cert);
}

std::string updatedText(const CertRef& cert)
{
    int64_t notBefore = 0;
    int64_t notAfter = 0;
    const std::string until = validityPeriod(cert, notBefore, notAfter) ? formatDate(notAfter) : std::string("?");
    return "Updated the certificate of " + toUtf8(ContactNameRules::visibleName(CertStore::displayName(cert)))
        + " (same key, valid until " + until + ").";
}

} // namespace PxaUtils::ContactCertificateUpdate
