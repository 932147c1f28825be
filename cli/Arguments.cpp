#include "Arguments.h"

namespace PxaCli {

std::string Arguments::value(const std::string& name) const
{
    const auto found = m_options.find(name);
    if (found == m_options.end() || found->second.empty())
        return std::string();
    return found->second.back();
}

std::vector<std::string> Arguments::values(const std::string& name) const
{
    const auto found = m_options.find(name);
    return found == m_options.end() ? std::vector<std::string>() : found->second;
}

bool Arguments::parse(const std::vector<OptionSpec>& specs, const std::vector<std::string>& args, std::string& error)
{
    m_options.clear();
    m_positionals.clear();
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            m_positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        const OptionSpec* spec = nullptr;
        std::string inlineValue;
        bool hasInlineValue = false;
        std::string shown;
        if (arg[1] == '-') {
            const size_t equals = arg.find('=');
            const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            if (equals != std::string::npos) {
                inlineValue = arg.substr(equals + 1);
                hasInlineValue = true;
            }
            for (const OptionSpec& s : specs)
                if (s.longName == name)
                    spec = &s;
            shown = "--" + name;
        } else {
            for (const OptionSpec& s : specs)
                if (s.shortName != 0 && s.shortName == arg[1])
                    spec = &s;
            if (arg.size() > 2) {
                inlineValue = arg.substr(2);
                hasInlineValue = true;
            }
            shown = arg.substr(0, 2);
        }
        if (!spec) {
            error = "unknown option '" + shown + "'";
            return false;
        }

        std::string optionValue;
        if (spec->valueName.empty()) {
            if (hasInlineValue) {
                error = "option '" + shown + "' takes no value";
                return false;
            }
        } else if (hasInlineValue) {
            optionValue = inlineValue;
        } else if (i + 1 < args.size()) {
            optionValue = args[++i];
        } else {
            error = "option '" + shown + "' needs a value (" + spec->valueName + ")";
            return false;
        }

        auto& slot = m_options[spec->longName];
        if (!slot.empty() && !spec->repeatable) {
            error = "option '--" + spec->longName + "' given more than once";
            return false;
        }
        slot.push_back(optionValue);
    }
    return true;
}

} // namespace PxaCli
