/*
 * Picks the subcommand named by the first word and runs it on the rest. runCli builds the full set
 * of commands for one call and tests the words in order: no word at all, the program-wide options,
 * the word "help", then the command names. A command that is found runs through Command::run,
 * whose status is returned unchanged; a word that matches nothing ends as a usage error.
 */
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
#include "RestoreCommand.h"

#include "contacts/DataFolder.h"
#include "core/Utf.h"

#include <algorithm>

namespace PxaCli {

std::vector<std::unique_ptr<Command>> allCommands()
{
    // A new command has to be added here to be found or listed. runCli takes the first match, so a
    // second command with the same name could never be reached.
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
    return commands;
}

namespace {

void printOverview(std::ostream& out, const std::vector<std::unique_ptr<Command>>& commands)
{
    out << "usage: " << ProgramName << " COMMAND [ARGS]\n\n"
        << "Packs files and folders into encrypted Parcelix packages (.pxa) that only the chosen\n"
        << "recipients can open, and keeps the contacts they are made for. It uses the same data\n"
        << "folder and certificate store as Parcelix.\n\ncommands:\n";
    // The summaries in one column past the longest name.
    size_t width = 0;
    // The first pass only measures, because the column cannot be placed before the longest name is
    // known.
    for (const auto& command : commands)
        width = std::max(width, command->name().size());
    for (const auto& command : commands) {
        std::string name = "  " + command->name();
        // The 4 covers the two leading spaces and a gap of two after the longest name. With a
        // longest name of 11 letters, "  backup" (8 characters) is padded to 15, where its summary
        // starts.
        name.resize(width + 4, ' ');
        out << name << command->summary() << '\n';
    }
    out << "\nRun '" << ProgramName << " COMMAND --help' for the arguments of a command.\n"
        << "Exit status: 0 on success, 1 on failure, 2 for a wrong command line; a command\n"
        << "stopped by a signal (Ctrl-C, TERM, HUP, QUIT) dies by it (130 for Ctrl-C).\n\n"
        << "Where the data lives (the same as Parcelix's):\n"
        << "  $XDG_DATA_HOME/Parcelix/PxaCfg.xml                the settings\n"
        << "  $XDG_DATA_HOME/Parcelix/RecipientsList.xml        the contact list\n"
        << "  $XDG_DATA_HOME/Parcelix Certificate Store/        the contacts' certificates\n"
        << "  $XDG_DATA_HOME/Parcelix Keys/                     your private key\n"
        << "$XDG_DATA_HOME is " << printable(PxaUtils::dataHomePath())
        << " here (~/.local/share unless it is set).\n"
        << "A package read from a pipe or written to the standard output passes through an\n"
        << "unnamed file in $TMPDIR (else /tmp).\n";
}

} // namespace

int runCli(const std::vector<std::string>& args, Console& console)
{
    // The list owns the commands until this function returns, so the one that runs stays alive for
    // its whole run.
    const std::vector<std::unique_ptr<Command>> commands = allCommands();
    // Has to come before args.front(), which is undefined for an empty vector.
    if (args.empty())
        return console.usage("no command given", "see '" + std::string(ProgramName) + " --help'");

    const std::string& first = args.front();
    // Matched only as the first word. In "decrypt --help" the first word is the command, and the
    // option is left to Command::run.
    if (first == "--help" || first == "-h") {
        printOverview(console.out(), commands);
        return ExitSuccess;
    }
    if (first == "--version") {
        console.out() << versionText();
        return ExitSuccess;
    }
    if (first == "help") {
        // "help" alone prints the same as --help. With a name, only the word after it counts:
        // "help encrypt x" shows the help of encrypt and ignores x.
        if (args.size() == 1) {
            printOverview(console.out(), commands);
            return ExitSuccess;
        }
        for (const auto& command : commands) {
            if (command->name() == args[1]) {
                console.out() << command->help();
                return ExitSuccess;
            }
        }
        return console.usage("unknown command '" + printable(args[1]) + "'", "see '" + std::string(ProgramName) + " --help'");
    }
    // The command gets the words without its own name: "encrypt -o p a" hands on "-o", "p" and
    // "a".
    for (const auto& command : commands)
        if (command->name() == first)
            return command->run(std::vector<std::string>(args.begin() + 1, args.end()), console);
    return console.usage("unknown command '" + printable(first) + "'", "see '" + std::string(ProgramName) + " --help'");
}

} // namespace PxaCli
