#include "RestoreCommand.h"

#include "BackupMessages.h"
#include "PassphraseInput.h"
#include "PathRules.h"
#include "NewIdentity.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "crypto/CertStore.h"
#include "crypto/IdentityBackup.h"


namespace PxaCli {

using namespace PxaUtils;

std::string RestoreCommand::name() const { return "restore"; }
std::string RestoreCommand::summary() const { return "bring back your identity from a key backup"; }
std::string RestoreCommand::synopsis() const { return "FILE"; }
std::string RestoreCommand::description() const
{
    return "Restores your identity from the backup FILE made with 'backup' (or by Parcelix): the\n"
           "private key goes into its key container, the certificate into the certificate\n"
           "store, and you become your own contact again, as on the first run. Packages made for\n"
           "you before open again. Only on a computer without an identity and contacts yet.\n"
           "A wrong passphrase or a damaged file changes nothing.\n"
           "The passphrase is read from the terminal without echo, or as one line from the\n"
           "standard input when that is not a terminal.";
}

int RestoreCommand::execute(const Arguments& args, Console& console)
{
    const std::string file = absolutePath(args.positionals()[0]);
    if (!fileExists(fromUtf8(file)))
        return console.fail("cannot find the backup '" + printable(args.positionals()[0]) + "'");

    // Everything about the backup is checked before anything is written.
    Passphrase passphrase;
    if (!PassphraseInput::read(console, "Passphrase", passphrase))
        return ExitFailure;
    IdentityBackup::OpenedBackup backup;
    ErrorInfo result = backup.open(fromUtf8(file), passphrase.text());
    const CertItem identity = backup.identity();
    if (!result.ok())
        return console.fail("cannot restore from '" + printable(file) + "': " + backupReadFailure(result));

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
