#include "ProtectKeyCommand.h"

#include "UserData.h"

#include "contacts/DataLock.h"
#include "core/SystemError.h"
#include "core/Utf.h"
#include "identity/KeyContainer.h"

namespace PxaCli {

using namespace PxaUtils;

std::string ProtectKeyCommand::name() const { return "protect-key"; }
std::string ProtectKeyCommand::summary() const { return "keep your private key protected by the desktop keyring"; }
std::string ProtectKeyCommand::synopsis() const { return "[--unprotect-key]"; }
std::string ProtectKeyCommand::description() const
{
    return "Encrypts your private key file with a secret kept in your desktop keyring (GNOME\n"
           "Keyring, KWallet, KeePassXC: any Secret Service), so that a copy of the file alone\n"
           "no longer yields the key. The keyring must run and be unlocked. With --unprotect-key\n"
           "the key goes back to a plain file (mode 0600).\n"
           "Either way the key stays the same key pair and every package still opens. A key\n"
           "already kept so is left as it is. The keyring does not protect the key from\n"
           "programs running as you, which can ask the keyring too.";
}
std::vector<OptionSpec> ProtectKeyCommand::options() const
{
    return {{"unprotect-key", 0, "", false, "put the key back into a plain file"}};
}

int ProtectKeyCommand::execute(const Arguments& args, Console& console)
{
    const bool protect = !args.has("unprotect-key");
    UserData data;
    if (const int status = data.open(console, UserData::Need::Identity); status != ExitSuccess)
        return status;
    const std::u16string owner = data.owner()->name();
    if (const auto record = KeyContainer::tokenRecord(owner))
        return console.fail("your key is on the smart card or token '" + printable(fromUtf8(record->uri.token))
            + "', which guards it with its PIN; it is not kept in a file the keyring could protect");
    if (!KeyContainer::exists(owner))
        return console.fail("the private key of your identity '" + printable(owner) + "' is missing");

    // One change to the user's data at a time, from any process.
    const DataLock lock(folderOfPath(data.listPath()));
    if (!lock.held())
        return console.fail("cannot lock the data folder: " + printable(lock.error().text()));
    bool changed = false;
    const ErrorInfo result = KeyContainer::changeProtection(
        owner, protect ? KeyContainer::Protection::Keyring : KeyContainer::Protection::Plain, &changed);
    if (!result.ok()) {
        if (protect && result.code() == ErrorCode::KeyringUnavailable)
            return console.fail("no unlocked desktop keyring took the key's secret; the key file is unchanged",
                "run this in your desktop session with the keyring unlocked");
        return console.fail("cannot change how your key is kept: " + printable(result.text()));
    }
    const std::string folder = printable(KeyContainer::folderPath());
    if (!changed)
        console.success() << (protect ? "Your private key is already protected by the desktop keyring.\n"
                                      : "Your private key is already a plain file in '" + folder + "'.\n");
    else if (protect)
        console.success() << "Your private key is now protected by the desktop keyring.\n";
    else
        console.success() << "Your private key is now a plain file in '" << folder
                          << "': anyone with a copy of it has your key.\n";
    return ExitSuccess;
}

} // namespace PxaCli
