#include "ImportCommand.h"

#include "ContactFieldOptions.h"
#include "KeyFileInput.h"
#include "UserData.h"

#include "certstore/CertStore.h"
#include "certstore/CertificateEmail.h"
#include "contacts/ContactCertificateUpdate.h"
#include "contacts/ImportReview.h"
#include "core/SystemError.h"
#include "core/Utf.h"

#include <ctime>

namespace PxaCli {

using namespace PxaUtils;

std::string ImportCommand::name() const { return "import"; }
std::string ImportCommand::summary() const { return "add a contact from a contact key file (.pxak)"; }
std::string ImportCommand::synopsis() const
{
    return "FILE [--first-name T] [--last-name T] [--organization T] [--email T] [--comments T] [--allow-weak-keys] [--force]";
}
std::string ImportCommand::description() const
{
    return "Adds the contact whose certificate FILE holds (binary DER, Base64 or hexadecimal text;\n"
           "\"-\" reads it from the standard input), named by the certificate's name, with the\n"
           "texts given as options. Without --email the address the certificate names (its\n"
           "subject's emailAddress, else its first subjectAltName e-mail) is taken.\n"
           "A renewed certificate of a contact (the same name and key, self-signed, signed by\n"
           "that key and valid longer) replaces the stored one; the contact keeps its details.\n"
           "Refused when the certificate is already in the store or a contact of the same name\n"
           "(in any letter case) exists, when its key has fewer than 1024 bits, and when its\n"
           "name holds control or invisible characters (such as bidirectional controls).\n"
           "A key of 1024 to 2047 bits needs --allow-weak-keys. A certificate that expired or is\n"
           "not valid yet, and a name that looks like a contact's name (a Cyrillic letter in place\n"
           "of a Latin one, another letter case, a fullwidth form), need --force.";
}
std::vector<OptionSpec> ImportCommand::options() const
{
    std::vector<OptionSpec> specs = contactFieldOptions();
    specs.push_back({ "allow-weak-keys", 0, "", false, "add a contact whose key has 1024 to 2047 bits" });
    specs.push_back({ "force", 0, "", false, "add a certificate outside its validity period or with a look-alike name" });
    return specs;
}
size_t ImportCommand::minPositionals() const { return 1; }
size_t ImportCommand::maxPositionals() const { return 1; }

namespace {

bool hasDetails(const ContactFields& fields)
{
    return !(fields.firstName.empty() && fields.lastName.empty() && fields.organization.empty() && fields.email.empty()
        && fields.comments.empty());
}

// An import stopped after the certificate was stored leaves the contact
// without its details (the repair lists it again under its name): the same
// key file imported again with details completes that entry instead of
// being refused as a duplicate. -1 when this is not such an import.
int completeInterruptedImport(
    UserData& data, const CertRef& certificate, const ContactFields& fields, Console& console)
{
    const ContactRecord* existing = data.find(CertStore::displayName(certificate));
    if (!existing || !CertStore::sameCertificate(existing->certItem().certificate(), certificate) || !hasDetails(fields))
        return -1;
    const ContactFields held { existing->firstName(), existing->lastName(), existing->organization(), existing->email(),
        existing->comments() };
    if (hasDetails(held))
        return -1;
    const ContactRecord completed(existing->name(), fields.firstName, fields.lastName, fields.organization,
        fields.comments, fields.email, existing->certItem());
    const ErrorInfo result = data.contacts().update(completed);
    if (!result.ok())
        return console.fail("cannot complete the contact '" + printable(existing->name()) + "': " + contactListFailure(result));
    console.success() << "The contact '" << printable(existing->name())
                      << "' was already listed without its details; they are added now.\n";
    return ExitSuccess;
}

} // namespace

int ImportCommand::execute(const Arguments& args, Console& console)
{
    const std::string& file = args.positionals()[0];
    UserData data;
    if (const int status = data.open(console, UserData::Need::Contacts); status != ExitSuccess)
        return status;

    int status = ExitSuccess;
    const CertRef certificate = readKeyFileArgument(file, console, status);
    if (!certificate)
        return status;
    const ImportReview review = reviewImport(certificate, static_cast<int64_t>(std::time(nullptr)));
    if (review.refused())
        return console.fail(review.refusal);
    const std::u16string name = CertStore::displayName(certificate);
    // A contact's renewed certificate for the same key replaces the stored
    // one; the contact keeps its details.
    if (const CertRef renewed = ContactCertificateUpdate::renewedFrom(certificate)) {
        if (const ErrorInfo updated = ContactCertificateUpdate::apply(renewed, certificate); !updated.ok())
            return console.fail("cannot update the certificate of '" + printable(name) + "': " + printable(updated.text()));
        console.success() << ContactCertificateUpdate::updatedText(certificate) << '\n';
        return ExitSuccess;
    }
    ContactFields fields = contactFields(args);
    if (!args.has("email"))
        fields.email = certificateEmail(certificate);
    if (const int completed = completeInterruptedImport(data, certificate, fields, console); completed >= 0)
        return completed;
    if (CertStore::findDuplicate(certificate))
        return console.fail("Contact already exists. Please select another contact key file.");

    // Each concern stops the import unless its option says to go on; then it
    // is still told.
    const auto concern = [&console](const std::string& text, bool allowed, const char* option) -> int {
        if (!allowed)
            return console.fail(text, std::string(option) + " adds the contact anyway");
        console.warn(text);
        return ExitSuccess;
    };
    if (review.weakKeyBits > 0)
        if (const int s = concern(weakKeyText(review.weakKeyBits), args.has("allow-weak-keys"), "--allow-weak-keys"))
            return s;
    if (!review.validity.empty())
        if (const int s = concern(review.validity, args.has("force"), "--force"))
            return s;
    if (!review.lookAlike.empty())
        if (const int s = concern(lookAlikeText(name, review.lookAlike), args.has("force"), "--force"))
            return s;

    const ContactRecord record(name, fields.firstName, fields.lastName, fields.organization, fields.comments, fields.email,
        CertItem(certificate, name));
    ErrorInfo result;
    // Checked again under the lock: another import may have added it meanwhile.
    result = data.contacts().addIfNew(record);
    if (result.code() == ErrorCode::AlreadyExists)
        return console.fail("Contact already exists. Please select another contact key file.");
    if (!result.ok())
        return console.fail("cannot add the contact '" + printable(name) + "': " + contactListFailure(result));
    console.success() << "Contact added successfully. (" << printable(name) << ")\n";
    return ExitSuccess;
}

} // namespace PxaCli
