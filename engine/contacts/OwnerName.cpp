#include "contacts/OwnerName.h"

#include "contacts/XmlConfig.h"
#include "certstore/CertStore.h"
#include "identity/EarlierOwnCertificates.h"
#include "identity/OwnCertificate.h"

namespace PxaUtils {

std::u16string repairOwnerName(XmlConfig& config)
{
    const std::u16string configured = config.getString(ConfigKey::OwnerName);
    const CertRef own = OwnCertificate::find(configured);
    if (!own)
        return {};
    (void)EarlierOwnCertificates::keep(own);
    const std::u16string name = CertStore::displayName(own);
    if (!name.empty() && name != configured)
        (void)config.setString(ConfigKey::OwnerName, name);
    return name;
}

} // namespace PxaUtils
