#include "RestoreCommand.h"

#include "BackupMessages.h"
#include "PassphraseInput.h"
#include "PathRules.h"
#include "UserData.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "crypto/CertStore.h"
#include "crypto/IdentityBackup.h"

#include <unistd.h>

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

    UserData data;
    if (const int status = data.open(console, UserData::Need::Nothing); status != ExitSuccess)
        return status;
    if (data.exists()) {
        if (const ContactRecord* owner = data.owner())
            return console.fail("your identity already exists: '" + printable(owner->name()) + "'");
        return console.fail("Parcelix already holds contacts; an identity cannot be restored beside them");
    }
    if (!data.openSettings(console))
        return ExitFailure;
    if (!data.config().hasRoot())
        return console.fail("the settings file cannot be written, so the identity could not be recorded");

    const std::u16string& listPath = data.listPath();
    if (!createEmptyFile(listPath))
        return console.fail("cannot create the contact list '" + printable(listPath) + "'");
    auto abandon = [&](const std::string& message) {
        ::unlink(toUtf8(listPath).c_str());
        return console.fail(message);
    };
    std::vector<ContactRecord> none;
    data.contacts().load(none, listPath, result);
    if (!result.ok())
        return abandon("cannot open the new contact list: " + printable(result.text()));

    result = backup.restore();
    if (!result.ok())
        return abandon("cannot restore from '" + printable(file) + "': " + backupReadFailure(result));
    const ContactRecord own(identity.name(), u"", u"", u"", u"", u"", identity);
    data.contacts().add(own, result);
    if (!result.ok()) {
        (void)identity.removeFromStore();
        return abandon("cannot add your contact: " + contactListFailure(result));
    }
    if (!data.config().setString(ConfigKey::OwnerName, identity.name())) {
        data.contacts().remove(own, result);
        return abandon("cannot save the setting \"OwnerName\" in '" + printable(data.settingsPath()) + "'");
    }

    console.out() << "Restored your identity '" << printable(identity.name()) << "'.\n"
                  << "certificate SHA-256 fingerprint: " << identity.certificate().sha256Hex() << '\n';
    return ExitSuccess;
}

} // namespace PxaCli
