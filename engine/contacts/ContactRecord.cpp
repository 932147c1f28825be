#include "contacts/ContactRecord.h"

#include "certstore/CertStore.h"
#include "certstore/CertificateFile.h"

#include <utility>

namespace PxaUtils {

ContactRecord::ContactRecord(std::u16string name, std::u16string firstName, std::u16string lastName,
    std::u16string organization, std::u16string comments, std::u16string email, CertItem certItem)
    : m_certItem(std::move(certItem))
    , m_name(std::move(name))
    , m_firstName(std::move(firstName))
    , m_lastName(std::move(lastName))
    , m_organization(std::move(organization))
    , m_comments(std::move(comments))
    , m_email(std::move(email))
{
}

ErrorInfo ContactRecord::writeKeyFile(const std::u16string& path) const
{
    return CertStore::writeCertificateFile(m_certItem.certificate(), path);
}

CertItem ContactRecord::readKeyFile(const std::u16string& path)
{
    if (path.empty())
        return CertItem();
    CertRef cert = CertStore::readCertificateFile(path).valueOr(CertRef());
    if (!cert)
        return CertItem();
    std::u16string name = CertStore::displayName(cert);
    if (name.empty())
        return CertItem();
    return CertItem(std::move(cert), std::move(name));
}

std::u16string ContactRecord::keyFilePath(const std::u16string& chosen)
{
    const size_t slash = chosen.rfind(u'/');
    const size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    // Searching from the name's start keeps dots in folder names out, and the first dot decides:
    // "a.PXAK" stays unchanged, but "a.b.pxak" has the suffix "b.pxak" and becomes
    // "a.b.pxak.pxak".
    const size_t dot = chosen.find(u'.', nameStart);
    if (dot != std::u16string::npos) {
        std::u16string suffix = chosen.substr(dot + 1);
        for (char16_t& c : suffix)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 32);
        if (suffix == u"pxak")
            return chosen;
    }
    return chosen + u".pxak";
}

} // namespace PxaUtils
