#include "ImportCommand.h"

#include "ContactFieldOptions.h"
#include "UserData.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "certstore/CertStore.h"
#include "certstore/CertificateFile.h"

namespace PxaCli {

using namespace PxaUtils;

std::string ImportCommand::name() const { return "import"; }
std::string ImportCommand::summary() const { return "add a contact from a contact key file (.pxak)"; }
std::string ImportCommand::synopsis() const { return "FILE [--first-name T] [--last-name T] [--organization T] [--email T] [--comments T]"; }
std::string ImportCommand::description() const
{
    return "Adds the contact whose certificate FILE holds (binary DER, Base64 or hexadecimal text),\n"
           "named by the certificate's name, with the texts given as options. Refused when the\n"
           "certificate is already in the store or a contact of the same name (in any letter\n"
           "case) exists.";
}
std::vector<OptionSpec> ImportCommand::options() const { return contactFieldOptions(); }
size_t ImportCommand::minPositionals() const { return 1; }
size_t ImportCommand::maxPositionals() const { return 1; }

int ImportCommand::execute(const Arguments& args, Console& console)
{
    const std::string& file = args.positionals()[0];
    UserData data;
    if (const int status = data.open(console, UserData::Need::Contacts); status != ExitSuccess)
        return status;

    ErrorInfo read;
    const CertRef certificate = CertStore::readCertificateFile(fromUtf8(file), &read);
    if (read.code() == ErrorCode::FileNotFound || read.code() == ErrorCode::PathNotFound)
        return console.fail("cannot find the key file '" + printable(file) + "'");
    if (!certificate)
        return console.fail("'" + printable(file) + "' is not a contact key file",
            "a key file is a regular file holding one X.509 certificate, as Parcelix exports it");
    if (const auto problem = CertStore::checkKeyFileCertificate(certificate); problem != CertStore::KeyFileProblem::None)
        return console.fail(CertStore::keyFileProblemText(problem));
    const std::u16string name = CertStore::displayName(certificate);
    if (CertStore::findDuplicate(certificate))
        return console.fail("Contact already exists. Please select another contact key file.");

    const ContactFields fields = contactFields(args);
    const ContactRecord record(name, fields.firstName, fields.lastName, fields.organization, fields.comments, fields.email,
        CertItem(certificate, name));
    ErrorInfo result;
    // Checked again under the lock: another import may have added it meanwhile.
    data.contacts().addIfNew(record, result);
    if (result.code() == ErrorCode::AlreadyExists)
        return console.fail("Contact already exists. Please select another contact key file.");
    if (!result.ok())
        return console.fail("cannot add the contact '" + printable(name) + "': " + contactListFailure(result));
    console.success() << "Contact added successfully. (" << printable(name) << ")\n";
    return ExitSuccess;
}

} // namespace PxaCli
