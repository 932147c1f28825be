#include "Command.h"

#include "TokenPinPrompt.h"

#include "contacts/DataFolder.h"

#include <sstream>

namespace PxaCli {

std::vector<OptionSpec> commonOptions()
{
    return {
        { "help", 'h', "", false, "show this help and exit" },
        { "quiet", 'q', "", false, "print nothing but errors and warnings" },
        { "version", 0, "", false, "show the version and exit" },
        { "pin-fd", 0, "N", false, "read the PIN of a smart card or token from file descriptor N" },
    };
}

std::string versionText()
{
    return std::string(ProgramName) + " 1.0\n";
}

int Command::usageError(Console& console, const std::string& message) const
{
    return console.usage(message, "see '" + std::string(ProgramName) + " " + name() + " --help'");
}

int Command::run(const std::vector<std::string>& args, Console& console)
{
    std::vector<OptionSpec> specs = options();
    for (OptionSpec& common : commonOptions())
        specs.push_back(std::move(common));

    Arguments parsed;
    std::string error;
    if (!parsed.parse(specs, args, error))
        return usageError(console, error);
    if (parsed.has("help")) {
        console.out() << help();
        return ExitSuccess;
    }
    if (parsed.has("version")) {
        console.out() << versionText();
        return ExitSuccess;
    }
    // -q may also have come before the command name.
    if (parsed.has("quiet"))
        console.setQuiet(true);
    if (parsed.has("pin-fd") && !setTokenPinFd(parsed.value("pin-fd"), error))
        return usageError(console, error);

    const size_t count = parsed.positionals().size();
    if (count < minPositionals())
        return usageError(console, "missing arguments: " + name() + " " + synopsis());
    if (count > maxPositionals())
        return usageError(console, "unexpected argument '" + parsed.positionals()[maxPositionals()] + "'");
    // As the window does at its start: whatever left the user's data open
    // (an older version, a copy, a hand), it is private again before use.
    PxaUtils::tightenDataFolder();
    return execute(parsed, console);
}

std::string Command::help() const
{
    std::ostringstream text;
    const std::string arguments = synopsis();
    text << "usage: " << ProgramName << ' ' << name() << (arguments.empty() ? "" : " ") << arguments << "\n\n" << description() << "\n\noptions:\n";
    std::vector<OptionSpec> specs = options();
    for (OptionSpec& common : commonOptions())
        specs.push_back(std::move(common));
    text << optionTable(specs);
    return text.str();
}

std::string optionTable(const std::vector<OptionSpec>& specs)
{
    std::ostringstream text;
    for (const OptionSpec& spec : specs) {
        std::string left = "  ";
        left += spec.shortName ? std::string("-") + spec.shortName + ", " : std::string("    ");
        left += "--" + spec.longName;
        if (!spec.valueName.empty())
            left += " " + spec.valueName;
        if (left.size() < 28)
            left.resize(28, ' ');
        else
            left += "  ";
        text << left << spec.help << '\n';
    }
    return text.str();
}

} // namespace PxaCli
