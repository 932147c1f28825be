#include "InitCommand.h"

#include "ContactFieldOptions.h"
#include "UserData.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "crypto/CertStore.h"
#include "crypto/IdentityCertificate.h"

#include <unistd.h>

namespace PxaCli {

using namespace PxaUtils;

std::string InitCommand::name() const { return "init"; }
std::string InitCommand::summary() const { return "create your identity (key pair and certificate) on the first run"; }
std::string InitCommand::synopsis() const { return "NAME [--first-name T] [--last-name T] [--organization T] [--email T] [--comments T]"; }
std::string InitCommand::description() const
{
    return "Creates your identity as Parcelix does on its first run: a key pair and a self-signed\n"
           "certificate for NAME, your own entry in the contact list, and the setting \"OwnerName\".\n"
           "NAME is the name your contacts will know you by (1 to 64 characters). Refused when\n"
           "an identity or contacts already exist.";
}
std::vector<OptionSpec> InitCommand::options() const { return contactFieldOptions(); }
size_t InitCommand::minPositionals() const { return 1; }
size_t InitCommand::maxPositionals() const { return 1; }

int InitCommand::execute(const Arguments& args, Console& console)
{
    const std::u16string name = fromUtf8(args.positionals()[0]);
    if (name.empty())
        return usageError(console, "the name must not be empty");

    UserData data;
    if (const int status = data.open(console, UserData::Need::Nothing); status != ExitSuccess)
        return status;
    if (data.exists()) {
        if (const ContactRecord* owner = data.owner())
            return console.fail("your identity already exists: '" + printable(owner->name()) + "'");
        return console.fail("Parcelix already holds contacts; an identity cannot be created beside them");
    }
    if (!data.openSettings(console))
        return ExitFailure;
    if (!data.config().hasRoot())
        return console.fail("the settings file cannot be written, so the identity could not be recorded");

    // The contact list starts as an empty file, as on the program's first run.
    const std::u16string& listPath = data.listPath();
    if (!createEmptyFile(listPath))
        return console.fail("cannot create the contact list '" + printable(listPath) + "'");
    auto abandon = [&](const std::string& message, const std::string& hint = std::string()) {
        ::unlink(toUtf8(listPath).c_str());
        return console.fail(message, hint);
    };

    std::vector<ContactRecord> none;
    ErrorInfo result;
    data.contacts().load(none, listPath, result);
    if (!result.ok())
        return abandon("cannot open the new contact list: " + printable(result.text()));

    ErrorInfo created;
    const CertItem identity = CertStore::createIdentity(name, &created);
    if (!identity.certificate()) {
        if (created.code() == ErrorCode::InvalidName)
            return abandon("the name cannot be used for a certificate", "use 1 to 64 characters");
        return abandon("cannot create the identity certificate: " + printable(created.text()));
    }

    const ContactFields fields = contactFields(args);
    const ContactRecord own(name, fields.firstName, fields.lastName, fields.organization, fields.comments, fields.email, identity);
    data.contacts().add(own, result);
    if (!result.ok())
        return abandon("cannot add your contact: " + contactListFailure(result));

    if (!data.config().setString(ConfigKey::OwnerName, name)) {
        data.contacts().remove(own, result);
        return abandon("cannot save the setting \"OwnerName\" in '" + printable(data.settingsPath()) + "'");
    }

    console.out() << "Created your identity '" << printable(name) << "'.\n"
                  << "certificate SHA-256 fingerprint: " << identity.certificate().sha256Hex() << '\n';
    return ExitSuccess;
}

} // namespace PxaCli
