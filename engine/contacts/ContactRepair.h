#pragma once

#include "core/ErrorInfo.h"
#include "certstore/CertStore.h"

#include <string>
#include <vector>

namespace PxaUtils {

// Bringing the contact list and the certificate store back into step without
// deleting any certificate, when a crash between two saves, a hand-edited
// file or an older version left them apart.

// What a repair did, for the one message that tells the user.
struct RepairReport {
    // Certificates whose files the store's index had lost (a lost or cut
    // index, a change stopped before its index was saved), listed in the
    // store again: their display names.
    std::vector<std::u16string> relisted;
    // Certificates the list did not name, now listed under their display name.
    std::vector<std::u16string> listedAgain;
    // List entries whose certificate is gone, taken out of the list.
    std::vector<std::u16string> dropped;
    // Certificates that cannot be listed (no name that can be shown), moved
    // out of the store into `quarantineFolder`: the paths of their files.
    std::vector<std::u16string> quarantined;
    std::u16string quarantineFolder;
    // Certificates the store lists whose file is there but cannot be read or
    // parsed now: nothing is moved or dropped for them, and while any is
    // listed no entry is taken out of the list (it may be that file's).
    // Not a repair: only told.
    std::vector<CertStore::UnreadableCertificate> unreadable;
    // The repaired contact list could not be saved (a read-only data home, a
    // full disk): `unsavedList` holds it, for this one command to use in
    // place of the file, and `saveError` says why. Nothing above was then
    // saved, so the lists above must not be told as repairs.
    bool unsaved = false;
    std::string unsavedList;
    ErrorInfo saveError;
    // The cause when the repair's result is Unreadable or a repair step
    // failed (the repair went on without it); success otherwise.
    ErrorInfo failure;
    // The list moved aside because the store holds none of its contacts'
    // certificates (it would otherwise have lost every entry); its new path.
    std::u16string listMovedTo;

    [[nodiscard]] bool empty() const
    {
        return relisted.empty() && listedAgain.empty() && dropped.empty() && quarantined.empty()
            && listMovedTo.empty();
    }
};

enum class DataCondition {
    Sound,      // nothing to do
    Repaired,   // see the report
    Unreadable, // the list or the store cannot be read at all: only moving them aside helps
};

// Checks the contact list file at `listPath` against the certificate store
// under the data lock and repairs what disagrees: certificate files the
// store's index lost are listed again; a certificate without an entry gets
// one under its display name (one without a name that can be shown is moved
// into the quarantine folder beside the store instead); an entry whose
// certificate file is gone is dropped (an entry is kept, and the file left
// where it is, while a certificate file cannot be read); a list whose certificates are all gone is moved
// into a backup folder; an empty list beside an empty store is removed, so
// the next start is a first run. Files it cannot read are never written.
// Where the repaired list cannot be saved, the repair stays in memory (see
// RepairReport::unsaved) and the result is still Repaired.
// RepairReport::failure holds the cause when the result is Unreadable or a
// repair step failed.
[[nodiscard]] DataCondition repairContactData(const std::u16string& listPath, RepairReport& report);

// "<data home>/Parcelix Quarantine".
[[nodiscard]] std::u16string quarantineFolderPath();

// The folder a reset would move the data into: "<data home>/Parcelix Backup
// YYYY-MM-DD HHMMSS" (local time), with " (2)", " (3)"... when that exists.
[[nodiscard]] std::u16string newBackupFolderPath();

// Moves the contact list, the settings file (both given by path) and the
// certificate store folder into `backupFolder` (made private), under the
// data lock. The key folder and the other files of the data folder stay.
// Nothing is deleted.
[[nodiscard]] ErrorInfo moveDataAside(const std::u16string& listPath, const std::u16string& settingsPath,
    const std::u16string& backupFolder);

} // namespace PxaUtils
