#pragma once

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace PxaUtils {
class ErrorInfo;
class XmlConfig;
struct KeyFileState;
}

// The window's side of keeping the private key protected by the desktop
// keyring: the notice that a new key went to a plain file, the one-time
// offer to move an existing plain key into the keyring's protection, and the
// texts of the two keyring errors with the restore that mends a lost secret.
namespace KeyProtection {

// The window's text for a keyring error of a wrapped key (locked or absent
// keyring, secret gone) and for a token that cannot give the key again soon
// (PIN blocked, key gone from it); empty for any other error.
[[nodiscard]] QString keyringErrorText(const PxaUtils::ErrorInfo& error);

// True for the error of a protected key whose secret the keyring no longer
// holds, or of a token whose PIN is blocked or that lost the key: its message
// offers a restore from a backup, with the button text restoreButtonText().
[[nodiscard]] bool keyNeedsRestore(const PxaUtils::ErrorInfo& error);
[[nodiscard]] QString restoreButtonText();

// What is wrong with the user's key file (missing, unreadable with the
// system's reason, damaged) and the remedy, the key backup, in the window's
// language; empty for a usable file.
[[nodiscard]] QString keyFileText(const PxaUtils::KeyFileState& state);

// The paragraph that tells that the key of `ownerName` is a plain file
// (because no keyring was found, where none answers); empty when the key is
// wrapped.
[[nodiscard]] QString unprotectedKeyNotice(const std::u16string& ownerName);

// Right after the first run: when the new key of `ownerName` went to a plain
// file although a desktop keyring answers (its prompt was cancelled, or it
// did not take the secret), says "The desktop keyring was not unlocked." and
// offers to try again, as long as the user wants; a try that works wraps the
// key and says so.
void offerKeyringAgain(QWidget* parent, const std::u16string& ownerName);

// Once per data home (the setting "KeyringProtectionOffered"): when the key
// of `ownerName` is a plain file and a desktop keyring answers, offers a key
// backup first (`offerBackup`) and then asks whether the key should be
// protected by the keyring; on yes wraps it under the data folder's lock and
// says how it went. Does nothing without settings.
void offerProtection(QWidget* parent, PxaUtils::XmlConfig* settings, const std::u16string& ownerName,
                     const std::function<void()>& offerBackup);

} // namespace KeyProtection
