#include "RemoveCommand.h"

#include "UserData.h"

#include "core/Utf.h"

namespace PxaCli {

using namespace PxaUtils;

std::string RemoveCommand::name() const { return "remove"; }
std::string RemoveCommand::summary() const { return "remove a contact (never your own)"; }
std::string RemoveCommand::synopsis() const { return "NAME"; }
std::string RemoveCommand::description() const
{
    return "Removes the contact NAME (exactly as listed): its certificate from the store and its\n"
           "entry from the contact list. Your own contact cannot be removed.";
}
std::vector<OptionSpec> RemoveCommand::options() const { return {}; }
// Minimum and maximum are both one, which is what lets execute read positionals()[0] without a
// check of its own.
size_t RemoveCommand::minPositionals() const { return 1; }
size_t RemoveCommand::maxPositionals() const { return 1; }

int RemoveCommand::execute(const Arguments& args, Console& console)
{
    const std::u16string name = fromUtf8(args.positionals()[0]);
    UserData data;
    if (const int status = data.open(console, UserData::Need::Contacts); status != ExitSuccess)
        return status;
    const ContactRecord* record = data.findOrReport(console, name);
    if (!record)
        return ExitFailure;
    if (data.isOwner(*record))
        return console.fail("'" + printable(name) + "' is your own contact and cannot be removed");

    const ErrorInfo result = data.contacts().remove(*record);
    if (!result.ok())
        return console.fail("cannot remove the contact '" + printable(name) + "': " + contactListFailure(result));
    console.success() << "Contact removed. (" << printable(name) << ")\n";
    return ExitSuccess;
}

} // namespace PxaCli
