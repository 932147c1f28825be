#pragma once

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

    [[nodiscard]] bool has(const std::string& name) const { return m_options.count(name) != 0; }
    // The option's last value, or empty.
    [[nodiscard]] std::string value(const std::string& name) const;
    // Every value given for a repeatable option, in order.
    [[nodiscard]] std::vector<std::string> values(const std::string& name) const;
    [[nodiscard]] const std::vector<std::string>& positionals() const { return m_positionals; }
    // Options and positional arguments in the order they were given.
    [[nodiscard]] const std::vector<Item>& sequence() const { return m_sequence; }

    // Parses `args` (without the program and command names). "--name value",
    // "--name=value", "-x value" and "-xvalue" give values; short flags
    // combine ("-qo FILE", "-qoFILE": the first option that takes a value
    // takes the rest of the word, or else the next word); "-" alone is a
    // positional argument; "--" ends the options. False with `error` set when
    // the line does not fit `specs`.
    bool parse(const std::vector<OptionSpec>& specs, const std::vector<std::string>& args, std::string& error);

private:
    bool store(const OptionSpec& spec, const std::string& value, std::string& error);

    std::map<std::string, std::vector<std::string>> m_options;
    std::vector<std::string> m_positionals;
    std::vector<Item> m_sequence;
};

} // namespace PxaCli
