#pragma once

// The command line of parcelix-cli as GNU tools read it: getopt_long over a
// table of options per command, so that every command takes the same forms
// (abbreviated long options, grouped short ones, "--") and adding an option
// is one line in the command's table.

#include <map>
#include <string>
#include <vector>

namespace PxaCli {

// One option a command accepts.
struct OptionSpec {
    std::string longName;  // without the leading "--"
    char shortName = 0;    // 0 when there is none
    std::string valueName; // empty for a flag
    bool repeatable = false;
    std::string help;
};

// A parsed command line: options by long name, and the positional arguments.
class Arguments {
public:
    // One word of the command line as parsed: an option (by long name) with
    // its value, or a positional argument (empty name). Options whose effect
    // depends on where they stand (-C DIR) read this.
    struct Item {
        std::string option;
        std::string value;
    };

    // Where the options may stand.
    enum class Order {
        // Options and positional arguments mixed in any order (a command's words).
        Mixed,
        // Options only before the first positional argument, which ends them
        // (the program's own options before the command name).
        OptionsFirst,
    };

    [[nodiscard]] bool has(const std::string& name) const { return m_options.count(name) != 0; }
    // The option's last value, or empty.
    [[nodiscard]] std::string value(const std::string& name) const;
    // Every value given for a repeatable option, in order.
    [[nodiscard]] std::vector<std::string> values(const std::string& name) const;
    [[nodiscard]] const std::vector<std::string>& positionals() const { return m_positionals; }
    // Options and positional arguments in the order they were given.
    [[nodiscard]] const std::vector<Item>& sequence() const { return m_sequence; }

    // Parses `args` (without the program and command names) with getopt_long.
    // "--name value", "--name=value", "-x value" and "-xvalue" give values; a
    // long name may be shortened to any prefix that names one option only;
    // short flags combine ("-qo FILE", "-qoFILE": the first option that takes
    // a value takes the rest of the word, or else the next word); "-" alone is
    // a positional argument; "--" ends the options. False with `error` set
    // when the line does not fit `specs`.
    bool parse(const std::vector<OptionSpec>& specs, const std::vector<std::string>& args, std::string& error,
        Order order = Order::Mixed);

private:
    bool store(const OptionSpec& spec, const std::string& value, std::string& error);
    void addPositional(const std::string& value);

    std::map<std::string, std::vector<std::string>> m_options;
    std::vector<std::string> m_positionals;
    std::vector<Item> m_sequence;
};

} // namespace PxaCli
