#include "InitCommand.h"

#include "identity/KeyContainer.h"

#include "ContactFieldOptions.h"
#include "NewIdentity.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "certstore/CertStore.h"
#include "identity/EarlierOwnCertificates.h"
#include "identity/IdentityCertificate.h"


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

    NewIdentity fresh;
    if (const int status = fresh.prepare(console, "created"); status != ExitSuccess)
        return status;

    ErrorInfo created;
    const CertItem identity = CertStore::createIdentity(name, &created);
    if (!identity.certificate()) {
        if (created.code() == ErrorCode::InvalidName)
            return fresh.abandon(console, "the name cannot be used for a certificate", "use 1 to 64 characters");
        return fresh.abandon(console, "cannot create the identity certificate: " + printable(created.text()));
    }

    const ContactFields fields = contactFields(args);
    const ContactRecord own(name, fields.firstName, fields.lastName, fields.organization, fields.comments, fields.email, identity);
    if (const int status = fresh.record(console, own); status != ExitSuccess)
        return status;
    // Packages made for this certificate keep opening even after the identity
    // is made again with a new serial number.
    (void)EarlierOwnCertificates::keep(identity.certificate());

    if (!KeyContainer::isWrapped(name))
        console.warn(unprotectedKeyWarning());
    console.success() << "Created your identity '" << printable(name) << "'.\n"
                  << "certificate SHA-256 fingerprint: " << identity.certificate().sha256Hex() << '\n'
                  // The key pair is the one thing that cannot be made again.
                  << "Back up your key now: '" << ProgramName << " backup FILE' saves it with a passphrase.\n";
    return ExitSuccess;
}

} // namespace PxaCli
