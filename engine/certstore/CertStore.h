#pragma once

#include "core/ErrorInfo.h"
#include "certstore/CertItem.h"
#include "certstore/CertRef.h"
#include "certstore/CertificateFile.h"     // readCertificateFile, writeCertificateFile

#include <openssl/types.h>

#include <functional>
#include <string>
#include <vector>

namespace PxaUtils {

// The program's per-user certificate store "Parcelix Certificate Store": the
// user's identity certificate (with a private key in a key container) and the
// certificate of every contact.
//
// On disk it is a folder (mode 0700) under the data home holding one DER file
// per certificate and an index with the store order (the order of adding) and
// the store properties. Every change is atomic and taken under a file lock;
// every operation reads the folder anew, so two running instances see each
// other's changes.
namespace CertStore {

// The store folder path ("<data home>/Parcelix Certificate Store").
[[nodiscard]] std::u16string storeFolderPath();

// Creates the store folder when missing. False when it cannot be made.
[[nodiscard]] bool openStore();

// Keeps the owner's contact name, used by findOwnCertificate (in
// identity/CertificateKey). True when the store is open. A second call
// replaces the name.
[[nodiscard]] bool setOwnSubject(const std::u16string& ownerName);
[[nodiscard]] std::u16string ownSubject();

// Adds a certificate; one with the same issuer and serial number already in
// the store is replaced in its place in the store order. Store properties the
// new reference leaves empty are kept from the replaced one.
// ErrorCode::InvalidData for none; the system's error where the store cannot
// be locked or a file cannot be written (the store is then as it was).
[[nodiscard]] ErrorInfo addCertificate(const CertRef& cert);

// Puts `replacement` in the place of `old` in the store order, in one change
// (the index never lists both, nor neither). Store properties the new
// reference leaves empty are kept from `old`. When the store does not hold
// `old`, `replacement` is added at the end. Fails as addCertificate does, and
// with ErrorCode::InvalidData when `old` is none.
[[nodiscard]] ErrorInfo replaceCertificate(const CertRef& old, const CertRef& replacement);

// The first certificate, in store order, whose subject (attribute values
// separated by ", ") contains `text`, ignoring case. Note that "ann" finds
// "Joanna" and that every identity certificate contains "Parcelix": use the
// exact lookups below to identify one contact.
[[nodiscard]] CertRef findByName(const std::u16string& text);

// The first certificate whose common name equals `name` exactly.
[[nodiscard]] CertRef findByCommonName(const std::u16string& name);

// The certificate of the store with the given issuer and serial number.
[[nodiscard]] CertRef findByIssuerAndSerial(const X509_NAME* issuer, const ASN1_INTEGER* serial);
// The store's copy of `cert` (same issuer and serial number), with its store
// properties; none when the store does not hold it.
[[nodiscard]] CertRef findInStore(const CertRef& cert);

// The certificate that makes `cert` a duplicate: the same certificate already
// in the store, or a certificate whose display name equals the new one's
// ignoring case. None when `cert` would be new.
[[nodiscard]] CertRef findDuplicate(const CertRef& cert);

// Deletes the certificate with the same issuer and serial number.
// ErrorCode::InvalidData for none, ErrorCode::CryptNotFound when the store
// does not hold it, the system's error when its file cannot be removed.
[[nodiscard]] ErrorInfo deleteCertificate(const CertRef& cert);

// True when both are present and have the same issuer and serial number.
[[nodiscard]] bool sameCertificate(const CertRef& a, const CertRef& b);

// The certificate's simple display name: its common name, else its first
// organisational unit, organisation or other attribute. Empty for none.
[[nodiscard]] std::u16string displayName(const CertRef& cert);

// A certificate the store lists whose file is there but cannot be read now
// (its permissions, not a regular file) or holds no intact certificate.
struct UnreadableCertificate {
    std::u16string path;
    std::string reason; // in lower-case words
};

// Appends those of the store, in store order. A listed file that is gone is
// not among them.
[[nodiscard]] ErrorInfo unreadableCertificates(std::vector<UnreadableCertificate>& files);

// Appends every certificate of the store in store order.
[[nodiscard]] ErrorInfo enumerate(std::vector<CertRef>& list);

// Deletes every certificate; true when every deletion succeeded.
[[nodiscard]] bool deleteAll();

// One item per certificate of the store in store order, named by its display
// name. ErrorCode::InvalidData at the first certificate without one; the items appended so
// far stay.
[[nodiscard]] ErrorInfo listStoreItems(std::vector<CertItem>& list);

// Lists again, at the end of the store order, the intact certificate files
// of the store that its index does not list (left by a change that was
// stopped before its index was saved, or by a lost index), unless the store
// already holds the same certificate. Each gets the store properties
// `propertiesOf` gives it (relistedProperties gives an identity's back to a
// certificate whose key a key container holds); none without it.
// What was listed again is appended to `relisted`.
using RelistedProperties = std::function<CertProperties(const CertRef&)>;
[[nodiscard]] ErrorInfo relistUnlisted(std::vector<CertRef>& relisted, const RelistedProperties& propertiesOf);

// Moves a certificate out of the store into `folder` (made private when
// missing) as the file "<SHA-256 in hex>.der": the copy is saved before the
// store forgets the certificate, so nothing is lost when the process stops
// in between. `movedTo` is the copy's path.
[[nodiscard]] ErrorInfo moveOutOfStore(const CertRef& cert, const std::u16string& folder, std::u16string& movedTo);

} // namespace CertStore
} // namespace PxaUtils
