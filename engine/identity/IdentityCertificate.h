#pragma once

#include "core/ErrorInfo.h"
#include "core/Result.h"
#include "certstore/CertItem.h"
#include "certstore/CertRef.h"

#include <openssl/types.h>

#include <cstdint>
#include <string>

namespace PxaUtils {
namespace CertStore {

constexpr const char16_t* IdentityTitle = u"Parcelix";
constexpr const char16_t* IdentityDescription = u"PXA Root Certificate";
constexpr const char16_t* IdentityFriendlyName = u"Parcel Guard File Certificate";
// Upper bound of a common name and of a title in X.509, in characters.
constexpr size_t MaxNameAttributeLength = 64;

// Creates a self-signed X.509 v3 certificate: subject = issuer = commonName
// `name` then title `title`, the RSA key pair of the key container named
// `name` (made when missing, reused when present), sha1WithRSAEncryption, a
// random positive 16-byte serial number, no extensions, valid from now until
// the same moment five years later. `description` and `friendlyName` become
// store properties together with the key container's name. The certificate
// is not added to the store. Fails with ErrorCode::InvalidName for a name or
// title X.509 cannot hold (empty, longer than 64 characters, a zero character
// or broken UTF-16), ErrorCode::InvalidParameter for an empty description or
// friendly name, the key container's error when its key cannot be read, and
// ErrorCode::CannotMake when a key or certificate could not be made.
[[nodiscard]] Result<CertRef> createIdentityCertificate(const std::u16string& name, const std::u16string& title,
    const std::u16string& description, const std::u16string& friendlyName);

// The same with the creation moment given (seconds since 1970, UTC).
[[nodiscard]] Result<CertRef> createIdentityCertificateAt(const std::u16string& name, const std::u16string& title,
    const std::u16string& description, const std::u16string& friendlyName, int64_t creationTime);

// The same for the key pair `key` (its private half may be on a token),
// which the certificate is made for and signed with.
[[nodiscard]] Result<CertRef> createIdentityCertificateWithKey(const std::u16string& name,
    const std::u16string& title, const std::u16string& description, const std::u16string& friendlyName,
    EVP_PKEY* key, int64_t creationTime);

// True when X.509 can hold `name` as an identity's common name (1 to 64
// characters, no zero character, well-formed UTF-16).
[[nodiscard]] bool isValidIdentityName(const std::u16string& name);

// The identity of the owner: {new certificate with title "Parcelix",
// description "PXA Root Certificate" and friendly name "Parcel Guard File
// Certificate", the owner's name}; fails as createIdentityCertificate does.
[[nodiscard]] Result<CertItem> createIdentity(const std::u16string& ownerName);

// The same moment five years later (UTC); 29 February becomes 28 February
// when the target year has none.
[[nodiscard]] int64_t fiveYearsLater(int64_t time);

} // namespace CertStore
} // namespace PxaUtils
