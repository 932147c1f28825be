#include "identity/OwnCertificateRenewal.h"

#include "certstore/CertStore.h"
#include "certstore/CertificateValidity.h"
#include "core/SystemError.h"
#include "identity/EarlierOwnCertificates.h"
#include "identity/IdentityCertificate.h"
#include "identity/KeyContainer.h"
#include "identity/TokenIdentity.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace PxaUtils::OwnCertificateRenewal {

bool isDue(const CertRef& own, int64_t now)
{
    int64_t notBefore = 0;
    int64_t notAfter = 0;
    if (!validityPeriod(own, notBefore, notAfter))
        return false;
    return notAfter - now <= static_cast<int64_t>(NoticeDays) * 24 * 3600;
}

Result<CertRef> renew(const CertRef& own, const std::u16string& ownerName, int64_t now)
{
    if (!own || ownerName.empty())
        return ErrorInfo::system(ErrorCode::InvalidParameter);
    Result<CertRef> made = CertStore::createIdentityCertificateAt(ownerName, CertStore::IdentityTitle,
        CertStore::IdentityDescription, CertStore::IdentityFriendlyName, now);
    if (!made)
        return made.error();
    const CertRef renewed = made.take();
    // The identity certificate is made from the key container's key pair;
    // only that same pair keeps the packages and the contacts' trust.
    if (EVP_PKEY_eq(X509_get0_pubkey(own.x509()), X509_get0_pubkey(renewed.x509())) != 1)
        return ErrorInfo::system(ErrorCode::CannotMake);
    if (!EarlierOwnCertificates::keep(own))
        return ErrorInfo::system(ErrorCode::CannotMake);
    const ErrorInfo replaced = CertStore::replaceCertificate(own, renewed);
    if (!replaced.ok())
        return replaced;
    // A key on a token carries its certificate there too. The renewal holds
    // without it: the store's certificate is the one in use.
    if (const std::optional<TokenKeyRecord> record = KeyContainer::tokenRecord(ownerName))
        (void)TokenIdentity::storeCertificate(*record, renewed);
    return renewed;
}

} // namespace PxaUtils::OwnCertificateRenewal
