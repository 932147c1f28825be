#pragma once

#include "core/ErrorInfo.h"
#include "certstore/CertRef.h"

#include <string>

namespace PxaUtils {

// A certificate together with the contact name it is filed under (the
// subject's common name). The item shares the certificate reference: copying
// an item shares the certificate, nothing is duplicated.
class CertItem {
public:
    CertItem() = default;
    CertItem(CertRef certificate, std::u16string name);

    [[nodiscard]] const CertRef& certificate() const { return m_certificate; }
    void setCertificate(const CertRef& certificate) { m_certificate = certificate; }
    [[nodiscard]] const std::u16string& name() const { return m_name; }
    void setName(const std::u16string& name) { m_name = name; }

    // Adds the certificate to the store (replacing the same certificate).
    // ErrorCode::InvalidData without a certificate; the store's error on failure.
    [[nodiscard]] ErrorInfo addToStore() const;
    // Deletes exactly this item's certificate (same issuer and serial number)
    // from the store, and nothing else. ErrorCode::InvalidData without a certificate or with
    // an empty name; ErrorCode::CryptNotFound when the store does not hold it.
    [[nodiscard]] ErrorInfo removeFromStore() const;

    // Equal when both certificates are present and the same certificate, and
    // the names are equal character for character.
    [[nodiscard]] bool operator==(const CertItem& other) const;

private:
    CertRef m_certificate;
    std::u16string m_name;
};

} // namespace PxaUtils
