#include "contacts/OwnerName.h"

#include "contacts/XmlConfig.h"
#include "certstore/CertStore.h"
#include "identity/EarlierOwnCertificates.h"
#include "identity/KeyContainer.h"
#include "identity/OwnCertificate.h"

#include <vector>

namespace PxaUtils {

namespace {

bool isKept(const std::vector<CertRef>& kept, const CertRef& certificate)
{
    for (const CertRef& own : kept)
        if (CertStore::sameCertificate(own, certificate))
            return true;
    return false;
}

// The store's certificate that is kept among the own certificates, the one
// named `preferredName` first, else the newest.
CertRef keptOwnCertificate(const std::vector<CertRef>& certificates, const std::u16string& preferredName)
{
    const std::vector<CertRef> kept = EarlierOwnCertificates::all();
    return OwnCertificate::preferredOrNewest(
        certificates, preferredName, [&kept](const CertRef& cert) { return isKept(kept, cert); });
}

} // namespace

CertRef findOwnerCertificate(const std::u16string& preferredName)
{
    std::vector<CertRef> certificates;
    if (!CertStore::enumerate(certificates).ok())
        return {};
    if (CertRef own = OwnCertificate::choose(certificates, preferredName))
        return own;
    return keptOwnCertificate(certificates, preferredName);
}

std::u16string repairOwnerName(XmlConfig& config)
{
    const std::u16string configured = config.getString(ConfigKey::OwnerName);
    std::vector<CertRef> certificates;
    if (!CertStore::enumerate(certificates).ok())
        return {};
    if (const CertRef own = OwnCertificate::choose(certificates, configured)) {
        (void)EarlierOwnCertificates::keep(own);
        const std::u16string name = CertStore::displayName(own);
        if (!name.empty() && name != configured)
            (void)config.setString(ConfigKey::OwnerName, name);
        return name;
    }
    // The key cannot be read now: the setting stays as it is, for the
    // moment the key is back.
    return CertStore::displayName(keptOwnCertificate(certificates, configured));
}

bool isOwnCertificate(const CertRef& certificate)
{
    if (!certificate)
        return false;
    return KeyContainer::holdsKeyFor(certificate.x509()) || isKept(EarlierOwnCertificates::all(), certificate);
}

} // namespace PxaUtils
