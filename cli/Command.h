#pragma once

#include "Arguments.h"
#include "Console.h"

#include <string>
#include <vector>

namespace PxaCli {

// --help, --quiet and --version: every command takes them, and so does the
// program before the command name.
[[nodiscard]] std::vector<OptionSpec> commonOptions();

// The options' lines of a help text, their descriptions in one column.
[[nodiscard]] std::string optionTable(const std::vector<OptionSpec>& specs);

// "parcelix-cli 1.0" and a line break, for --version.
[[nodiscard]] std::string versionText();

// One subcommand of parcelix-cli. The base parses the command line against
// the command's options (plus --help and --quiet, which every command has),
// checks the number of positional arguments, prints the help and then hands
// over to execute().
class Command {
public:
    virtual ~Command() = default;

    [[nodiscard]] virtual std::string name() const = 0;
    // One line for the overview of all commands.
    [[nodiscard]] virtual std::string summary() const = 0;

    // Runs the command with its arguments (the words after its name).
    int run(const std::vector<std::string>& args, Console& console);

    // The complete help text of the command.
    [[nodiscard]] std::string help() const;

protected:
    // The arguments after the command name, e.g. "PACKAGE -d FOLDER".
    [[nodiscard]] virtual std::string synopsis() const = 0;
    // What the command does, a few lines.
    [[nodiscard]] virtual std::string description() const = 0;
    [[nodiscard]] virtual std::vector<OptionSpec> options() const { return {}; }
    [[nodiscard]] virtual size_t minPositionals() const { return 0; }
    [[nodiscard]] virtual size_t maxPositionals() const { return 0; }

    virtual int execute(const Arguments& args, Console& console) = 0;

    // A usage error with the hint to read this command's help.
    int usageError(Console& console, const std::string& message) const;
};

} // namespace PxaCli
