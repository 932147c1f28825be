#pragma once

#include "core/ErrorInfo.h"
#include "certstore/CertItem.h"
#include "certstore/CertRef.h"

#include <memory>
#include <string>

namespace PxaUtils {

// Backup and restore of the user's own identity as a PKCS#12 file: the
// identity certificate together with its private key, protected by a
// passphrase (AES-256-CBC with PBKDF2 for both the key and the certificate,
// an HMAC-SHA-256 integrity check). Any PKCS#12 reader (openssl pkcs12, a
// browser, a mail program) can open such a file.
//
// Passphrases are UTF-8. They are never logged or kept: callers wipe their
// copies when done.
namespace IdentityBackup {

// Iterations of the passphrase derivations, for encryption and for the
// integrity check alike.
constexpr int Iterations = 600000;

// The front ends make new backups only under passphrases of at least this
// many characters (Unicode code points): a backup travels, so its passphrase
// is all that guards the key. Older backups under shorter ones still restore.
constexpr size_t MinimumPassphraseLength = 8;

// The characters (code points) of a UTF-8 passphrase.
[[nodiscard]] inline size_t passphraseLength(const std::string& utf8)
{
    size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// Writes `certificate` and the private key of its key container to `path`
// (replaced atomically, mode 0600), with `friendlyName` (the owner's name) as
// the name of both. ErrorCode::InvalidParameter for an empty passphrase; ErrorCode::NteNoKey when the
// certificate's private key is not reachable; ErrorCode::CannotMake when the file cannot be
// encoded; the system error when it cannot be written.
[[nodiscard]] ErrorInfo writeBackup(const std::u16string& path, const CertRef& certificate,
    const std::u16string& friendlyName, const std::string& passphrase);

// Restores the identity held by the backup at `path`: its private key into
// the key container named after the certificate's common name (wrapped with
// a keyring secret where a keyring takes one), the
// certificate into the store with the identity's store properties. Every
// check happens before anything is written, so a failure changes nothing:
// ErrorCode::InvalidPassword for a wrong passphrase; ErrorInfo::damaged() for a file that is not a readable
// PKCS#12 backup; ErrorCode::NteNoKey when the file holds no private key that
// belongs to its certificate; ErrorCode::InvalidName when the certificate has no common
// name usable as a contact name; ErrorCode::AlreadyExists when a different key already lives
// in the container of that name, or a key on a smart card or token. On success
// `identity` is the certificate (with its store properties) and the owner's name.
[[nodiscard]] ErrorInfo restoreBackup(const std::u16string& path, const std::string& passphrase, CertItem& identity);

// Only the checks of restoreBackup: reads and verifies the backup and gives
// the identity it holds, writing nothing.
[[nodiscard]] ErrorInfo inspectBackup(const std::u16string& path, const std::string& passphrase, CertItem& identity);

// A backup read and checked once, then restored: what restoreBackup does in
// two steps, so that a caller can do its own checks in between without
// deriving the passphrase's keys twice. Holds the private key in memory until
// it goes away.
class OpenedBackup {
public:
    OpenedBackup();
    ~OpenedBackup();
    OpenedBackup(const OpenedBackup&) = delete;
    OpenedBackup& operator=(const OpenedBackup&) = delete;

    // The checks of inspectBackup, with the same results, except that a
    // container holding a token record is no refusal here (restore() refuses
    // it; moveOffToken() replaces it).
    [[nodiscard]] ErrorInfo open(const std::u16string& path, const std::string& passphrase);
    // The identity held; an item without a certificate before a successful open.
    [[nodiscard]] const CertItem& identity() const { return m_identity; }
    // Writes the key and the certificate as restoreBackup does (the key
    // container is checked again first). ErrorCode::InvalidData when nothing was opened.
    [[nodiscard]] ErrorInfo restore();
    // True when the last restore wrote the key to a plain file because no
    // keyring took its secret.
    [[nodiscard]] bool keyStoredPlain() const { return m_keyPlain; }
    // True when the backup holds the identity `ownerName` of this data home
    // (its name, its certificate in the store) and that identity's key no
    // longer opens: its key file is missing, cannot be read or is damaged, or
    // the keyring lost its secret. restore() then puts back only the key,
    // which is how a lost key is mended on a computer that has an identity
    // and contacts. May ask the keyring.
    [[nodiscard]] bool restoresLostKeyOf(const std::u16string& ownerName) const;
    // True when the backup holds the identity `ownerName` of this data home
    // and that identity's key is on a smart card or token (its container is a
    // token record), or a move off the token stopped half-way (the container
    // holds the backup's key, the store still another certificate of that
    // name). moveOffToken() then moves it.
    [[nodiscard]] bool movesOffTokenOf(const std::u16string& ownerName) const;
    // Moves that identity off its token: the store's certificate of that name
    // and the backup's are kept among the earlier own certificates, the
    // backup's key replaces the token record (wrapped where a keyring takes a
    // secret) and the backup's certificate takes the other's place in the
    // store. Nothing on the token changes. Stopped at any point, it is done
    // again from the start with the same result.
    [[nodiscard]] ErrorInfo moveOffToken();

    struct Contents;

private:
    std::unique_ptr<Contents> m_contents;
    CertItem m_identity;
    bool m_keyPlain = false;
};

} // namespace IdentityBackup
} // namespace PxaUtils
