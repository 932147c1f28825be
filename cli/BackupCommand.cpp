#include "BackupCommand.h"

#include "identity/KeyContainer.h"

#include "BackupMessages.h"
#include "PassphraseInput.h"
#include "PathRules.h"
#include "UserData.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "certstore/CertStore.h"
#include "identity/IdentityBackup.h"
#include "identity/CertificateKey.h"

namespace PxaCli {

using namespace PxaUtils;

std::string BackupCommand::name() const { return "backup"; }
std::string BackupCommand::summary() const { return "save your key and certificate in a passphrase-protected backup"; }
std::string BackupCommand::synopsis() const { return "FILE"; }
std::string BackupCommand::description() const
{
    return "Writes your own certificate with its private key to FILE as a PKCS#12 file (\".p12\" is\n"
           "appended when FILE does not end with it), encrypted with AES-256 under a passphrase\n"
           "you type twice. Keep the file and the passphrase apart: together they are your\n"
           "identity. 'restore' brings it back on a new computer; other programs that read\n"
           "PKCS#12 files can open it too. An existing FILE is replaced.\n"
           "The passphrase is read from the terminal without echo; when the standard input is\n"
           "not a terminal, it is read as two lines, which must match.";
}

int BackupCommand::execute(const Arguments& args, Console& console)
{
    std::string target = absolutePath(args.positionals()[0]);
    if (target.size() < 4 || target.compare(target.size() - 4, 4, ".p12") != 0)
        target += ".p12";

    UserData data;
    if (const int status = data.open(console, UserData::Need::Identity); status != ExitSuccess)
        return status;
    const ContactRecord& owner = *data.owner();
    // A key on a token never leaves it; the certificate alone can be saved.
    if (const auto record = KeyContainer::tokenRecord(owner.name()))
        return console.fail("your key is on the smart card or token '" + printable(fromUtf8(record->uri.token))
                + "' and cannot be backed up",
            "'" + std::string(ProgramName) + " export " + printable(owner.name())
                + " FILE' saves your certificate");
    const CertRef certificate = CertStore::findInStore(owner.certItem().certificate());
    if (!certificate || !CertStore::hasPrivateKey(certificate))
        return console.fail("the private key of your identity '" + printable(owner.name()) + "' is missing");

    Passphrase first;
    Passphrase second;
    if (!PassphraseInput::read(console, "Passphrase", first))
        return ExitFailure;
    if (first.empty())
        return console.fail("the passphrase must not be empty");
    if (IdentityBackup::passphraseLength(first.text()) < IdentityBackup::MinimumPassphraseLength)
        return console.fail("Choose a passphrase of at least 8 characters.");
    if (!PassphraseInput::read(console, "Passphrase again", second))
        return ExitFailure;
    if (!(first == second))
        return console.fail("the two passphrases differ", "type the same passphrase twice");

    const ErrorInfo result = IdentityBackup::writeBackup(fromUtf8(target), certificate, owner.name(), first.text());
    if (!result.ok())
        return console.fail("cannot write the backup '" + printable(target) + "': " + backupWriteFailure(result),
            keyRestoreHint(result));
    console.success() << "Saved your key '" << printable(owner.name()) << "' to '" << printable(target) << "'.\n";
    return ExitSuccess;
}

} // namespace PxaCli
