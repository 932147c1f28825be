#pragma once

#include "certstore/CertItem.h"

#include <string>

namespace PxaUtils {

// One contact: the certificate item and the texts that describe the person.
// The name (the certificate's common name) is the contact's key everywhere.
// Copying copies every field; the certificate is shared, not duplicated.
class ContactRecord {
public:
    ContactRecord() = default;
    // Note the order: comments come before email.
    ContactRecord(std::u16string name, std::u16string firstName, std::u16string lastName,
        std::u16string organization, std::u16string comments, std::u16string email, CertItem certItem);

    [[nodiscard]] const CertItem& certItem() const { return m_certItem; }
    void setCertItem(const CertItem& item) { m_certItem = item; }
    [[nodiscard]] const std::u16string& name() const { return m_name; }
    void setName(const std::u16string& value) { m_name = value; }
    [[nodiscard]] const std::u16string& firstName() const { return m_firstName; }
    void setFirstName(const std::u16string& value) { m_firstName = value; }
    [[nodiscard]] const std::u16string& lastName() const { return m_lastName; }
    void setLastName(const std::u16string& value) { m_lastName = value; }
    [[nodiscard]] const std::u16string& organization() const { return m_organization; }
    void setOrganization(const std::u16string& value) { m_organization = value; }
    [[nodiscard]] const std::u16string& comments() const { return m_comments; }
    void setComments(const std::u16string& value) { m_comments = value; }
    [[nodiscard]] const std::u16string& email() const { return m_email; }
    void setEmail(const std::u16string& value) { m_email = value; }

    // Writes the contact key file: exactly the certificate's DER bytes,
    // replacing an existing file. ErrorCode::InvalidParameter without a
    // certificate, else as CertStore::writeCertificateFile.
    [[nodiscard]] ErrorInfo writeKeyFile(const std::u16string& path) const;

    // Reads a contact key file (DER, Base64 or hex text) into an item named by
    // the certificate's display name. An item without a certificate when the
    // path is empty, the file cannot be read, is no certificate, or the
    // certificate has no usable name.
    [[nodiscard]] static CertItem readKeyFile(const std::u16string& path);

    // The path a key file export writes: `chosen` unchanged when the complete
    // suffix of its file name (everything after the first dot), lower-cased,
    // is "pxak", else `chosen` + ".pxak".
    [[nodiscard]] static std::u16string keyFilePath(const std::u16string& chosen);

private:
    CertItem m_certItem;
    std::u16string m_name;
    std::u16string m_firstName;
    std::u16string m_lastName;
    std::u16string m_organization;
    std::u16string m_comments;
    std::u16string m_email;
};

} // namespace PxaUtils
