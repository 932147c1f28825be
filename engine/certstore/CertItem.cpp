#include "certstore/CertItem.h"

#include "core/SystemError.h"
#include "certstore/CertStore.h"

#include <utility>

namespace PxaUtils {

CertItem::CertItem(CertRef certificate, std::u16string name)
    : m_certificate(std::move(certificate))
    , m_name(std::move(name))
{
}

ErrorInfo CertItem::addToStore() const
{
    if (!m_certificate)
        return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    return CertStore::addCertificate(m_certificate);
}

ErrorInfo CertItem::removeFromStore() const
{
    if (!m_certificate || m_name.empty())
        return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    return CertStore::deleteCertificate(m_certificate);
}

bool CertItem::operator==(const CertItem& other) const
{
    return m_certificate && other.m_certificate && m_certificate.sameCertificate(other.m_certificate)
        && m_name == other.m_name;
}

} // namespace PxaUtils
