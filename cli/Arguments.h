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
    [[nodiscard]] bool has(const std::string& name) const { return m_options.count(name) != 0; }
    // The option's last value, or empty.
    [[nodiscard]] std::string value(const std::string& name) const;
    // Every value given for a repeatable option, in order.
    [[nodiscard]] std::vector<std::string> values(const std::string& name) const;
    [[nodiscard]] const std::vector<std::string>& positionals() const { return m_positionals; }

    // Parses `args` (without the program and command names). "--name value",
    // "--name=value", "-x value" and "-xvalue" give values; "--" ends the
    // options. False with `error` set when the line does not fit `specs`.
    bool parse(const std::vector<OptionSpec>& specs, const std::vector<std::string>& args, std::string& error);

private:
    std::map<std::string, std::vector<std::string>> m_options;
    std::vector<std::string> m_positionals;
};

} // namespace PxaCli
