#include "ExportCommand.h"

#include "SystemReason.h"
#include "UserData.h"

#include "core/Utf.h"

#include <unistd.h>

namespace PxaCli {

using namespace PxaUtils;

std::string ExportCommand::name() const { return "export"; }
std::string ExportCommand::summary() const { return "write a contact's key file (.pxak)"; }
std::string ExportCommand::synopsis() const { return "NAME FILE"; }
std::string ExportCommand::description() const
{
    return "Writes the certificate of the contact NAME (exactly as listed) to FILE, the contact key\n"
           "file others import. \".pxak\" is appended unless everything after the first dot of the\n"
           "file name already is \"pxak\" in any letter case: alice -> alice.pxak, alice.PXAK stays,\n"
           "alice.key.pxak -> alice.key.pxak.pxak. An existing file is replaced. With FILE \"-\" the\n"
           "key file goes to the standard output.";
}
std::vector<OptionSpec> ExportCommand::options() const { return {}; }
size_t ExportCommand::minPositionals() const { return 2; }
size_t ExportCommand::maxPositionals() const { return 2; }

int ExportCommand::execute(const Arguments& args, Console& console)
{
    const std::u16string name = fromUtf8(args.positionals()[0]);
    UserData data;
    if (const int status = data.open(console, UserData::Need::Contacts); status != ExitSuccess)
        return status;
    const ContactRecord* record = data.findOrReport(console, name);
    if (!record)
        return ExitFailure;

    if (args.positionals()[1] == "-") {
        if (::isatty(STDOUT_FILENO) == 1)
            return usageError(console, "the standard output is a terminal: redirect it, or give a FILE");
        console.setOutCarriesData(true);
        const std::vector<uint8_t> der = record->certItem().certificate().der();
        console.out().write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
        const int status = console.finish(ExitSuccess);
        if (status == ExitSuccess)
            console.success() << "Contact exported successfully. (the standard output)\n";
        return status;
    }
    const std::u16string path = ContactRecord::keyFilePath(fromUtf8(args.positionals()[1]));
    const ErrorInfo written = record->writeKeyFile(path);
    if (!written.ok())
        return console.fail("cannot write the key file '" + printable(path) + "': " + reasonOfFile(written));
    console.success() << "Contact exported successfully. (" << printable(path) << ")\n";
    return ExitSuccess;
}

} // namespace PxaCli
