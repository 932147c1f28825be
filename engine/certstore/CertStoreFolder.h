#pragma once

// The certificate store's folder: one DER file per certificate, named by the
// SHA-256 of its bytes, and an index file that lists them in store order with
// their store properties. Used by the CertStore module only.

#include "core/ErrorInfo.h"
#include "certstore/CertRef.h"

#include <string>
#include <vector>

namespace PxaUtils::CertStoreFolder {

inline constexpr const char* DerSuffix = ".der";

struct Entry {
    std::string id; // SHA-256 of the certificate's DER, in hex: also its file name
    CertProperties properties;
};

struct Loaded {
    Entry entry;
    CertRef cert; // none when the entry's file is missing or damaged
};

// "<data home>/Parcelix Certificate Store"; empty without a data home.
[[nodiscard]] std::string storeFolder();

// Opens the store (creating the private folder) and returns its path.
[[nodiscard]] ErrorInfo openFolder(std::string& folder);

// Every listed entry in store order with its certificate, which is none when
// the file is missing or damaged. Changes keep such entries as they are, so a
// file that cannot be read for a moment is not dropped from the store.
[[nodiscard]] ErrorInfo loadAll(const std::string& folder, std::vector<Loaded>& loaded);

// Why the listed file of `id` gives no certificate: empty when the file is
// gone (the certificate was removed); otherwise it is there but cannot be
// read or is no intact certificate, and the reason says which.
[[nodiscard]] std::string unusableReason(const std::string& folder, const std::string& id);

// Saves a certificate's DER bytes as the file of `id` atomically.
[[nodiscard]] ErrorInfo writeCertificate(const std::string& folder, const std::string& id, const std::vector<uint8_t>& der);

// Saves the index atomically.
[[nodiscard]] ErrorInfo writeIndex(const std::string& folder, const std::vector<Entry>& entries);

// Removes the file of a certificate the index no longer lists. Files left
// unlisted by an interrupted change are kept: the repair lists them again.
void removeCertificateFile(const std::string& folder, const std::string& id);

// The ids of the certificate files in the folder that the index does not
// list (left by a change that was stopped before its index was saved, or by
// a lost index), sorted.
[[nodiscard]] std::vector<std::string> unlistedCertificates(const std::string& folder, const std::vector<Entry>& entries);

// The certificate in the file of `id` when the file is intact (its digest is
// its name); none otherwise.
[[nodiscard]] CertRef readUnlisted(const std::string& folder, const std::string& id);

// Lower-case hex SHA-256 of the bytes; the id of a certificate file.
[[nodiscard]] std::string digestHex(const std::vector<uint8_t>& bytes);

// A lock on the store folder: shared to read, exclusive to change, across
// threads and processes (each lock has its own open file description).
class StoreLock {
public:
    StoreLock(const std::string& folder, bool exclusive);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    [[nodiscard]] bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

} // namespace PxaUtils::CertStoreFolder
