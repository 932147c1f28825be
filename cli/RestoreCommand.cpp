#include "RestoreCommand.h"

#include "BackupMessages.h"
#include "PassphraseInput.h"
#include "PathRules.h"
#include "SystemReason.h"
#include "NewIdentity.h"
#include "UserData.h"

#include "contacts/DataLock.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "identity/IdentityBackup.h"
#include "identity/KeyContainer.h"

#include <cerrno>
#include <sys/stat.h>

namespace PxaCli {

using namespace PxaUtils;

std::string RestoreCommand::name() const { return "restore"; }
std::string RestoreCommand::summary() const { return "bring back your identity from a key backup"; }
std::string RestoreCommand::synopsis() const { return "FILE [--force]"; }
std::string RestoreCommand::description() const
{
    return "Restores your identity from the backup FILE made with 'backup' (or by Parcelix): the\n"
           "private key goes into its key container, the certificate into the certificate\n"
           "store, and you become your own contact again, as on the first run. Packages made for\n"
           "you before open again. Only on a computer without an identity and contacts yet, or\n"
           "for the identity of this backup whose protected key lost its keyring secret: then\n"
           "only the key is put back and the contacts stay.\n"
           "For the identity of this backup whose key is on a smart card or token, the identity\n"
           "moves off the token to the backup's key (with --force; without it nothing changes\n"
           "and you are told what would): packages made only for the key on the token no longer\n"
           "open then, and nothing on the token changes.\n"
           "A wrong passphrase or a damaged file changes nothing.\n"
           "The passphrase is read from the terminal without echo, or as one line from the\n"
           "standard input when that is not a terminal.";
}

std::vector<OptionSpec> RestoreCommand::options() const
{
    return { { "force", 'f', "", false, "move an identity whose key is on a smart card or token to the backup's key" } };
}

namespace {

// The own identity of this data home when it is the backup's and its key
// file is wrapped with a secret the keyring no longer holds: the backup then
// puts the key back (wrapped anew where the keyring takes a secret), and
// nothing else changes. -1 when that is not the case, so the restore goes on
// as on a computer without an identity.
int restoreLostKey(IdentityBackup::OpenedBackup& backup, const std::string& file, Console& console)
{
    UserData data;
    // Need::Nothing lets open() succeed with no data at all; owner() is then null, and the answer
    // is -1, as for a computer without an identity.
    if (data.open(console, UserData::Need::Nothing) != ExitSuccess || !data.owner())
        return -1;
    const std::u16string owner = data.owner()->name();
    // Asked before the lock is taken, so a backup that does not fit this owner leaves here without
    // having locked anything for the restore.
    if (!backup.restoresLostKeyOf(owner))
        return -1;
    const DataLock lock(folderOfPath(data.listPath()));
    if (!lock.held())
        return console.fail("cannot lock the data folder: " + printable(lock.error().text()));
    const ErrorInfo result = backup.restore();
    if (!result.ok())
        return console.fail("cannot restore from '" + printable(file) + "': " + backupReadFailure(result));
    if (backup.keyStoredPlain())
        console.warn(unprotectedKeyWarning());
    console.success() << "Restored the private key of your identity '" << printable(owner) << "'.\n";
    return ExitSuccess;
}

// The own identity of this data home when it is the backup's and its key is
// on a smart card or token: with `force` it moves to the backup's key,
// without it the command says what would happen and changes nothing. A move
// that stopped half-way is finished without asking again. -1 when this is not
// such a restore.
int moveOffToken(IdentityBackup::OpenedBackup& backup, const std::string& file, bool force, Console& console)
{
    UserData data;
    if (data.open(console, UserData::Need::Nothing) != ExitSuccess || !data.owner())
        return -1;
    const std::u16string owner = data.owner()->name();
    if (!backup.movesOffTokenOf(owner))
        return -1;
    if (const auto record = KeyContainer::tokenRecord(owner); record && !force)
        return console.fail("the key of your identity '" + printable(owner) + "' is on the smart card or token '"
                + printable(fromUtf8(record->uri.token)) + "'; restoring this backup moves your identity off the "
                + "token to the backup's key, and packages made only for the key on the token will no longer open",
            "--force moves it; nothing on the token changes");
    const DataLock lock(folderOfPath(data.listPath()));
    if (!lock.held())
        return console.fail("cannot lock the data folder: " + printable(lock.error().text()));
    const ErrorInfo result = backup.moveOffToken();
    if (!result.ok())
        return console.fail("cannot restore from '" + printable(file) + "': " + backupReadFailure(result));
    if (backup.keyStoredPlain())
        console.warn(unprotectedKeyWarning());
    console.success() << "Restored your identity '" << printable(owner)
                      << "' from the backup: its key is no longer on a smart card or token.\n"
                      << "certificate SHA-256 fingerprint: " << backup.identity().certificate().sha256Hex() << '\n';
    return ExitSuccess;
}

} // namespace

int RestoreCommand::execute(const Arguments& args, Console& console)
{
    const std::string file = absolutePath(args.positionals()[0]);
    // Only a regular file is read: a FIFO would wait for a writer. What is
    // in the way is named, as is the reason a path cannot be looked at.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return console.fail("cannot find the backup '" + printable(args.positionals()[0]) + "'");
        return console.fail("cannot restore from '" + printable(file) + "': " + reasonFromErrno(errno));
    }
    if (!S_ISREG(st.st_mode))
        return console.fail("cannot restore from '" + printable(file) + "': "
            + (S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file"));

    // Everything about the backup is checked before anything is written.
    Passphrase passphrase;
    if (!PassphraseInput::read(console, "Passphrase", passphrase))
        return ExitFailure;
    IdentityBackup::OpenedBackup backup;
    ErrorInfo result = backup.open(fromUtf8(file), passphrase.text());
    const CertItem identity = backup.identity();
    if (!result.ok())
        return console.fail("cannot restore from '" + printable(file) + "': " + backupReadFailure(result));

    if (const int status = restoreLostKey(backup, file, console); status >= 0)
        return status;
    if (const int status = moveOffToken(backup, file, args.has("force"), console); status >= 0)
        return status;
    // A token record under the backup's name is replaced only by a move off
    // the token: refused here, before anything is written.
    if (KeyContainer::isOnToken(identity.name()))
        return console.fail("cannot restore from '" + printable(file) + "': "
            + backupReadFailure(ErrorInfo(ErrorCode::AlreadyExists, CategorySystem)));

    NewIdentity fresh;
    if (const int status = fresh.prepare(console, "restored"); status != ExitSuccess)
        return status;

    if (const int status = fresh.nameOwner(console, identity.name()); status != ExitSuccess)
        return status;
    result = backup.restore();
    if (!result.ok())
        return fresh.abandon(console, "cannot restore from '" + printable(file) + "': " + backupReadFailure(result));
    const ContactRecord own(identity.name(), u"", u"", u"", u"", u"", identity);
    if (const int status = fresh.record(console, own, [&] { (void)identity.removeFromStore(); }); status != ExitSuccess)
        return status;

    if (backup.keyStoredPlain())
        console.warn(unprotectedKeyWarning());
    console.success() << "Restored your identity '" << printable(identity.name()) << "'.\n"
                  << "certificate SHA-256 fingerprint: " << identity.certificate().sha256Hex() << '\n';
    return ExitSuccess;
}

} // namespace PxaCli
