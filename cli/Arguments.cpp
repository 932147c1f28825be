/*
 * Turns the words of a command line into options and positional arguments, checked against a list
 * of specs. parse() empties the earlier results and then walks the words once; each option it
 * accepts goes through store(), which records it both by long name and in the overall sequence, so
 * the two views agree. A parse that fails keeps what was stored before the offending word, so the
 * results are meaningful only after it has returned true.
 */
#include "Arguments.h"

namespace PxaCli {

std::string Arguments::value(const std::string& name) const
{
    // A flag is stored with an empty value, so an empty result does not tell a given flag from an
    // absent one; has() does.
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

bool Arguments::store(const OptionSpec& spec, const std::string& value, std::string& error)
{
    // Keyed by long name, so the short and long spellings of one option count as the same and
    // together trip the repeat check. Flags are held to it too: `-qq` fails unless the spec is
    // repeatable.
    auto& slot = m_options[spec.longName];
    if (!slot.empty() && !spec.repeatable) {
        error = "option '--" + spec.longName + "' given more than once";
        return false;
    }
    slot.push_back(value);
    m_sequence.push_back({ spec.longName, value });
    return true;
}

bool Arguments::parse(const std::vector<OptionSpec>& specs, const std::vector<std::string>& args, std::string& error)
{
    m_options.clear();
    m_positionals.clear();
    m_sequence.clear();
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The length test lets an empty word and a lone "-" through as positional arguments, and
        // makes arg[1] below valid to read. Because optionsEnded is tested first, a second "--" is
        // positional as well.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            m_positionals.push_back(arg);
            m_sequence.push_back({ std::string(), arg });
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        if (arg[1] == '-') {
            const size_t equals = arg.find('=');
            // Only the first "=" splits the word: in `--out=a=b` it is at index 5, so the name is
            // the 3 characters from index 2 and the value is `a=b`. `--out=` gives an empty value,
            // which is accepted.
            const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& s : specs)
                if (s.longName == name)
                    spec = &s;
            const std::string shown = "--" + name;
            if (!spec) {
                error = "unknown option '" + shown + "'";
                return false;
            }
            std::string optionValue;
            if (spec->valueName.empty()) {
                if (equals != std::string::npos) {
                    error = "option '" + shown + "' takes no value";
                    return false;
                }
            } else if (equals != std::string::npos) {
                optionValue = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next word is taken whatever it looks like, even "--" or another option, and
                // advancing i keeps the outer loop from reading it again.
                optionValue = args[++i];
            } else {
                error = "option '" + shown + "' needs a value (" + spec->valueName + ")";
                return false;
            }
            if (!store(*spec, optionValue, error))
                return false;
            continue;
        }

        // A group of short options.
        for (size_t at = 1; at < arg.size(); ++at) {
            const OptionSpec* spec = nullptr;
            // The test for 0 keeps specs without a short form from ever matching a character.
            for (const OptionSpec& s : specs)
                if (s.shortName != 0 && s.shortName == arg[at])
                    spec = &s;
            const std::string shown = std::string("-") + arg[at];
            if (!spec) {
                error = "unknown option '" + shown + "'";
                return false;
            }
            if (spec->valueName.empty()) {
                if (!store(*spec, std::string(), error))
                    return false;
                continue;
            }
            std::string optionValue;
            // In `-qoFILE` the flag q is stored at index 1, then o at index 2 takes everything
            // from index 3. An "=" is not special here, so `-o=x` gives `=x`.
            if (at + 1 < arg.size()) {
                optionValue = arg.substr(at + 1);
            } else if (i + 1 < args.size()) {
                optionValue = args[++i];
            } else {
                error = "option '" + shown + "' needs a value (" + spec->valueName + ")";
                return false;
            }
            if (!store(*spec, optionValue, error))
                return false;
            // The value has used up the rest of the word, so its characters must not be read as
            // further options.
            break;
        }
    }
    return true;
}

} // namespace PxaCli
