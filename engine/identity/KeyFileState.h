#pragma once

// What is wrong with the owner's key file, found once and told in the same
// words by the command line and the window: a key that cannot be used for a
// moment must never look like a user without an identity, and the one remedy
// (the key backup) is named every time.

#include <openssl/types.h>

#include <cstdint>
#include <string>

namespace PxaUtils {

enum class KeyFileCondition {
    Usable,     // the file holds the owner's key pair, as far as its public data tells
    Missing,    // no file (or no key folder)
    Unreadable, // the file is there but cannot be opened: permissions, not a regular file, a folder in the way
    Damaged,    // it opens but holds no key of the owner: truncated, garbage, changed or failing its authentication
};
// A kind of key record kept elsewhere than in a file (a token, for example)
// adds its own conditions here, with their texts in keyFileMessage.

struct KeyFileState {
    KeyFileCondition condition = KeyFileCondition::Usable;
    std::u16string path;   // the key file the texts name
    std::string reason;    // Unreadable only: the system's reason, in lower-case words
    // Unreadable only: the errno behind `reason` (ENOTDIR: the key folder is
    // not a folder; EISDIR: a folder in the file's place; 0: not a regular
    // file), for a front end that words the reason in its own language.
    int systemError = 0;
};

// The state of the owner's key: Usable when a file of the key folder holds
// the key pair of `ownCertificate` (whatever it is named). Otherwise the
// container file of `ownerName` is looked at: only its public data is read,
// nothing is decrypted and the keyring is not asked.
[[nodiscard]] KeyFileState inspectKeyFile(const std::u16string& ownerName, X509* ownCertificate);

// The state after loading the key failed with `loadError`: a key whose file
// looked whole but did not open (a wrapped key failing its authentication)
// is Damaged; the keyring's own errors leave the file Usable, since the file
// is not what needs mending then.
[[nodiscard]] KeyFileState keyFileStateAfterLoad(
    const std::u16string& ownerName, X509* ownCertificate, uint32_t loadErrorCode);

// "Your key file 'PATH' is missing." / "... cannot be read (REASON)." /
// "... is damaged."; empty for a usable file.
[[nodiscard]] std::u16string keyFileMessage(const KeyFileState& state);

// The remedy that follows each of those texts.
inline constexpr char16_t KeyFileRemedy[] = u"Restore your key from your key backup.";

} // namespace PxaUtils
