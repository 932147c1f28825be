#include "Cli.h"

#include "BackupCommand.h"
#include "ContactsCommand.h"
#include "DecryptCommand.h"
#include "EncryptCommand.h"
#include "ExportCommand.h"
#include "ImportCommand.h"
#include "InfoCommand.h"
#include "InitCommand.h"
#include "ListCommand.h"
#include "ProtectKeyCommand.h"
#include "RemoveCommand.h"
#include "RenewCommand.h"
#include "RestoreCommand.h"
#include "TokenPinPrompt.h"

#include "contacts/DataFolder.h"
#include "core/Utf.h"

#include <algorithm>

namespace PxaCli {

std::vector<std::unique_ptr<Command>> allCommands()
{
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<InitCommand>());
    commands.push_back(std::make_unique<ContactsCommand>());
    commands.push_back(std::make_unique<ImportCommand>());
    commands.push_back(std::make_unique<ExportCommand>());
    commands.push_back(std::make_unique<RemoveCommand>());
    commands.push_back(std::make_unique<EncryptCommand>());
    commands.push_back(std::make_unique<DecryptCommand>());
    commands.push_back(std::make_unique<ListCommand>());
    commands.push_back(std::make_unique<InfoCommand>());
    commands.push_back(std::make_unique<BackupCommand>());
    commands.push_back(std::make_unique<RestoreCommand>());
    commands.push_back(std::make_unique<ProtectKeyCommand>());
    commands.push_back(std::make_unique<RenewCommand>());
    return commands;
}

namespace {

void printOverview(std::ostream& out, const std::vector<std::unique_ptr<Command>>& commands)
{
    out << "usage: " << ProgramName << " [OPTION]... COMMAND [ARGS]\n\n"
        << "Packs files and folders into encrypted Parcelix packages (.pxa) that only the chosen\n"
        << "recipients can open, and keeps the contacts they are made for. It uses the same data\n"
        << "folder and certificate store as Parcelix.\n\ncommands:\n";
    // The summaries in one column past the longest name.
    size_t width = 0;
    for (const auto& command : commands)
        width = std::max(width, command->name().size());
    for (const auto& command : commands) {
        std::string name = "  " + command->name();
        name.resize(width + 4, ' ');
        out << name << command->summary() << '\n';
    }
    out << "\noptions (also after the command):\n" << optionTable(commonOptions());
    out << "\nRun '" << ProgramName << " COMMAND --help' for the arguments of a command. Long options\n"
        << "may be shortened to any prefix that names one option only ('--dest' for '--destination').\n"
        << "Exit status: 0 on success, 1 on failure, 2 for a wrong command line, 3 when\n"
        << "'decrypt --require-signature' finds the package intact but not signed by a contact;\n"
        << "a command stopped by a signal (Ctrl-C, TERM, HUP, QUIT) dies by it (130 for Ctrl-C).\n\n"
        << "Where the data lives (the same as Parcelix's):\n"
        << "  $XDG_DATA_HOME/Parcelix/PxaCfg.xml                the settings\n"
        << "  $XDG_DATA_HOME/Parcelix/RecipientsList.xml        the contact list\n"
        << "  $XDG_DATA_HOME/Parcelix Certificate Store/        the contacts' certificates\n"
        << "  $XDG_DATA_HOME/Parcelix Own Certificates/         your earlier own certificates\n"
        << "  $XDG_DATA_HOME/Parcelix Keys/                     your private key\n"
        << "$XDG_DATA_HOME is " << printable(PxaUtils::dataHomePath())
        << " here (~/.local/share unless it is set).\n"
        << "A package read from a pipe or written to the standard output passes through an\n"
        << "unnamed file in $TMPDIR (else /tmp).\n";
}

} // namespace

int runCli(const std::vector<std::string>& args, Console& console)
{
    const std::vector<std::unique_ptr<Command>> commands = allCommands();
    const std::string overviewHint = "see '" + std::string(ProgramName) + " --help'";

    // The program's own options stand before the command name; the first
    // other word is the command, and what follows it is the command's.
    Arguments global;
    std::string error;
    if (!global.parse(commonOptions(), args, error, Arguments::Order::OptionsFirst))
        return console.usage(error, overviewHint);
    if (global.has("help")) {
        printOverview(console.out(), commands);
        return ExitSuccess;
    }
    if (global.has("version")) {
        console.out() << versionText();
        return ExitSuccess;
    }
    if (global.has("quiet"))
        console.setQuiet(true);
    if (global.has("pin-fd") && !setTokenPinFd(global.value("pin-fd"), error))
        return console.usage(error, overviewHint);
    const std::vector<std::string>& words = global.positionals();
    if (words.empty())
        return console.usage("no command given", overviewHint);

    const std::string& first = words.front();
    if (first == "help") {
        if (words.size() == 1) {
            printOverview(console.out(), commands);
            return ExitSuccess;
        }
        for (const auto& command : commands) {
            if (command->name() == words[1]) {
                console.out() << command->help();
                return ExitSuccess;
            }
        }
        return console.usage("unknown command '" + printable(words[1]) + "'", overviewHint);
    }
    for (const auto& command : commands)
        if (command->name() == first)
            return command->run(std::vector<std::string>(words.begin() + 1, words.end()), console);
    return console.usage("unknown command '" + printable(first) + "'", overviewHint);
}

} // namespace PxaCli
