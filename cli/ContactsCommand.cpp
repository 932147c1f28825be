/*
 * Prints the contact list as lines of tab-separated fields for other programs to read. The records
 * come from UserData in their stored order and are written one by one to the standard output.
 */
#include "ContactsCommand.h"

#include "UserData.h"

namespace PxaCli {

using namespace PxaUtils;

std::string ContactsCommand::name() const { return "contacts"; }
std::string ContactsCommand::summary() const { return "list the contacts"; }
std::string ContactsCommand::synopsis() const { return ""; }
std::string ContactsCommand::description() const
{
    return "Prints one line per contact, in the order of the contact list, with four fields\n"
           "separated by tabs: the name, '*' for your own contact or '-', the e-mail address\n"
           "('-' when there is none) and the SHA-256 fingerprint of the certificate (the same\n"
           "as 'sha256sum' of the contact's exported key file).";
}
std::vector<OptionSpec> ContactsCommand::options() const { return {}; }
size_t ContactsCommand::minPositionals() const { return 0; }
size_t ContactsCommand::maxPositionals() const { return 0; }

int ContactsCommand::execute(const Arguments&, Console& console)
{
    UserData data;
    if (const int status = data.open(console, UserData::Need::Nothing); status != ExitSuccess)
        return status;
    for (const ContactRecord& record : data.records()) {
        const std::string email = printable(record.email());
        // printable turns a tab inside a name into \x09 and a line break into \x0A, so a record
        // cannot gain a field or a line. The "-" for a missing address keeps the number of fields
        // at four. These lines are the result itself, so --quiet does not hide them.
        console.out() << printable(record.name()) << '\t' << (data.isOwner(record) ? '*' : '-') << '\t'
                      << (email.empty() ? "-" : email) << '\t' << record.certItem().certificate().sha256Hex() << '\n';
    }
    return ExitSuccess;
}

} // namespace PxaCli
