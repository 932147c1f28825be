#pragma once

#include "core/ErrorInfo.h"
#include "core/Result.h"
#include "identity/PrivateKey.h"
#include "identity/TokenKeyRecord.h"

#include <openssl/types.h>

#include <optional>
#include <string>
#include <vector>

namespace PxaUtils {

// The process-wide cryptographic context and the per-user key containers.
//
// The context is OpenSSL's default library context with its random source,
// initialised once (thread-safely) and checked by a known-answer self-test of
// AES-256-CBC and MD5. Raw session keys are available directly, so no
// transport key exists.
//
// A key container is one RSA private key in a file (mode 0600) in the folder
// "Parcelix Keys" (mode 0700) under the per-user data home, named by its
// owner's name. The file name is a hash of that name, so no name can point
// outside the folder. Nothing here deletes a container.
//
// A key on a smart card or token has a token record as its container file
// instead (TokenKeyRecord): the token's URI and the public key. Loading it
// opens the token and logs in for the one operation the key is loaded for.
//
// Where the desktop keyring runs (a KeyWrappingStore is installed and
// answers), a new key's file is wrapped with a secret kept in the keyring
// (WrappedKeyFile); elsewhere it is a plain PKCS#8 file. Each file says which
// of the two it is.
class KeyContainer {
public:
    // How a key file keeps its private key.
    enum class Protection {
        Keyring,            // wrapped with a secret kept in the desktop keyring
        Plain,              // a plain PKCS#8 file
        KeyringIfAvailable, // wrapped where the keyring takes the secret, else plain
    };

    // Initialises the context on first call (any thread). False when the
    // library or the random source could not be initialised or the self-test
    // failed; every cryptographic operation must then fail.
    [[nodiscard]] static bool acquireContext();

    // RSA modulus length of the identity key pairs.
    static constexpr int IdentityKeyBits = 3072;

    // "<data home>/Parcelix Keys" without a trailing slash.
    [[nodiscard]] static std::u16string folderPath();
    // The file that holds the container named `name`.
    [[nodiscard]] static std::u16string containerFilePath(const std::u16string& name);
    // True when a container named `name` holds a key (a wrapped one counts
    // without asking the keyring).
    [[nodiscard]] static bool exists(const std::u16string& name);
    // True when the container's file is wrapped with a keyring secret.
    [[nodiscard]] static bool isWrapped(const std::u16string& name);
    // True when the container's file is a token record: the key is on a
    // smart card or token.
    [[nodiscard]] static bool isOnToken(const std::u16string& name);
    // The token record of the container named `name`; none when it is none.
    [[nodiscard]] static std::optional<TokenKeyRecord> tokenRecord(const std::u16string& name);
    // Writes a token record as the container named `name` (0600). The
    // container must not exist yet: AlreadyExists.
    [[nodiscard]] static ErrorInfo saveTokenRecord(const std::u16string& name, const std::vector<uint8_t>& record);
    // Removes the container named `name` when it is a token record (the key
    // itself stays on the token): an identity whose making failed after the
    // record was written. Any other container is left alone.
    [[nodiscard]] static ErrorInfo removeTokenRecord(const std::u16string& name);

    // Puts `key` in place of the token record of the container named `name`
    // (atomically, wrapped where a keyring takes the secret; `plain` tells
    // whether it went to a plain file): the identity leaves its token, which
    // is not touched. A container that holds `key` already is left as it is;
    // any other container gives AlreadyExists, a missing one FileNotFound.
    [[nodiscard]] static ErrorInfo replaceTokenRecord(const std::u16string& name, EVP_PKEY* key, bool* plain = nullptr);

    // The private key of the container named `name`. Fails with
    // ErrorCode::InvalidParameter for an empty name, the system's error for a
    // file that is missing or cannot be read, ErrorCode::InvalidData for one
    // that holds no key; a wrapped key whose keyring is locked or not running
    // gives ErrorCode::KeyringUnavailable, one whose secret the keyring no
    // longer holds ErrorCode::KeyringSecretMissing, a key on a token the
    // token's errors (ErrorCode::TokenAbsent ...).
    [[nodiscard]] static Result<PrivateKey> loadKey(const std::u16string& name);
    // True when a desktop keyring answers: a store is installed and a lookup
    // does not find it locked, absent or silent. Asks the keyring, so it may
    // take as long as one lookup (a few seconds at most).
    [[nodiscard]] static bool keyringAvailable();
    // True for the errors of a key whose keeper cannot give it now: a
    // wrapped key's keyring (KeyringUnavailable, KeyringSecretMissing) or a
    // token (absent, wrong or blocked PIN, the key gone, a cancelled PIN
    // prompt). The user can mend them (unlock the keyring, restore a backup,
    // insert the token, type the PIN again), so they are shown as they are.
    [[nodiscard]] static bool isKeyKeeperError(const ErrorInfo& error);
    // The key files of the folder (full paths, in name order); a file whose
    // name is not that of a key file (a temporary file, a lock) is left out.
    [[nodiscard]] static std::vector<std::u16string> keyFiles();
    // The public key of the key file at `path`, taken from the file's public
    // data only: nothing is decrypted, the keyring is not asked and the
    // private half is not kept. A wrapped file keeps its public key in the
    // clear; for a plain PKCS#8 file that means reading the file and keeping
    // the public half of its key. None when the file is missing or holds no
    // RSA key.
    [[nodiscard]] static PublicKey publicKeyOf(const std::u16string& path);
    // True when a key file of the folder holds the key pair of `certificate`'s
    // public key. Uses public data only, like publicKeyOf.
    [[nodiscard]] static bool holdsKeyFor(X509* certificate);
    // The private key of the key file that holds the key pair of
    // `certificate`'s public key, whatever the file is named.
    // ErrorCode::FileNotFound when no key file does, ErrorCode::NteNoKey when
    // the file's private key is not that pair's, loadKey's errors when its key
    // cannot be read now.
    [[nodiscard]] static Result<PrivateKey> keyFor(X509* certificate);

    // The container's key pair, generating and saving a new RSA key pair when
    // the container does not exist yet. An existing container whose key
    // cannot be read is an error (loadKey's) and is left as it is.
    // `createdPlain` tells whether a new key went to a plain file because no
    // keyring took it.
    [[nodiscard]] static Result<PrivateKey> loadOrCreateKey(const std::u16string& name, bool* createdPlain = nullptr);

    // Saves `key` as the container's key, replacing its file atomically
    // (0600), kept as `protection` asks. A wrapped file uses the secret the
    // keyring keeps for this key pair, or a new one stored in the keyring and
    // read back before the file is written. `plain`
    // tells whether the key went to a plain file. KeyringUnavailable when
    // Protection::Keyring is asked and the keyring does not take the secret;
    // the file is then unchanged.
    [[nodiscard]] static ErrorInfo saveKey(
        const std::u16string& name, EVP_PKEY* key, Protection protection, bool* plain = nullptr);
    // A token record's key stays where it is: NotSupported.
    // Wraps the container's plain key with a new keyring secret
    // (Protection::Keyring) or puts a wrapped key back into a plain file
    // (Protection::Plain; the secret stays in the keyring, where a copy of
    // the same key pair in another data home may need it). `changed` is false when the key
    // was kept so already. A key that cannot be read now gives loadKey's
    // errors; whatever fails, the file still opens as before.
    [[nodiscard]] static ErrorInfo changeProtection(
        const std::u16string& name, Protection protection, bool* changed = nullptr);

private:
    // The private key of the key file at `path` (UTF-8); fails as loadKey.
    [[nodiscard]] static Result<PrivateKey> loadKeyFile(const std::string& path);
};

} // namespace PxaUtils
