#include "Arguments.h"

#include <getopt.h>
#include <mutex>

namespace PxaCli {

namespace {

// getopt_long's value for a positional argument in Order::Mixed.
constexpr int PositionalCode = 1;
// Options without a short name are told apart by codes past every character.
constexpr int LongOnlyCodeBase = 256;

int codeOf(const OptionSpec& spec, size_t index)
{
    return spec.shortName ? static_cast<unsigned char>(spec.shortName) : LongOnlyCodeBase + static_cast<int>(index);
}

const OptionSpec* specOfCode(const std::vector<OptionSpec>& specs, int code)
{
    for (size_t i = 0; i < specs.size(); ++i)
        if (codeOf(specs[i], i) == code)
            return &specs[i];
    return nullptr;
}

// getopt_long says only that a long option was not taken; the message tells
// an abbreviation that fits several options from one that fits none.
std::string unknownLongOption(const std::vector<OptionSpec>& specs, const std::string& word)
{
    const size_t equals = word.find('=');
    const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    std::string candidates;
    int count = 0;
    for (const OptionSpec& spec : specs) {
        if (spec.longName.compare(0, name.size(), name) == 0) {
            candidates += (count++ ? ", --" : "--") + spec.longName;
        }
    }
    if (count > 1)
        return "option '--" + name + "' is ambiguous: it may be " + candidates;
    return "unknown option '--" + name + "'";
}

std::string shownName(const OptionSpec& spec, bool longForm)
{
    return longForm ? "--" + spec.longName : std::string("-") + spec.shortName;
}

} // namespace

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

void Arguments::addPositional(const std::string& value)
{
    m_positionals.push_back(value);
    m_sequence.push_back({ std::string(), value });
}

bool Arguments::parse(const std::vector<OptionSpec>& specs, const std::vector<std::string>& args, std::string& error,
    Order order)
{
    m_options.clear();
    m_positionals.clear();
    m_sequence.clear();

    // "-" hands positional arguments back in place, so that -C DIR applies to
    // the paths after it; "+" stops at the first one. ":" reports a missing
    // value apart from an unknown option, and nothing is printed by getopt.
    std::string shortOptions = order == Order::Mixed ? "-:" : "+:";
    std::vector<option> longOptions;
    for (size_t i = 0; i < specs.size(); ++i) {
        const OptionSpec& spec = specs[i];
        const int argument = spec.valueName.empty() ? no_argument : required_argument;
        if (spec.shortName) {
            shortOptions += spec.shortName;
            if (argument == required_argument)
                shortOptions += ':';
        }
        longOptions.push_back({ spec.longName.c_str(), argument, nullptr, codeOf(spec, i) });
    }
    longOptions.push_back({ nullptr, 0, nullptr, 0 });

    // getopt_long wants writable words, the program name first.
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.emplace_back("parcelix-cli");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    // getopt_long keeps its state in globals: one parse at a time, each from
    // the start (optind 0 resets it completely).
    static std::mutex getoptState;
    const std::lock_guard lock(getoptState);
    optind = 0;
    opterr = 0;
    int code;
    while ((code = ::getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr)) != -1) {
        if (code == PositionalCode) {
            addPositional(optarg);
            continue;
        }
        // For a long option, the word just passed is the one in error.
        const std::string word = optind > 0 && optind <= argc ? words[optind - 1] : std::string();
        const bool longForm = word.rfind("--", 0) == 0;
        if (code == ':') {
            const OptionSpec* spec = specOfCode(specs, optopt);
            error = "option '" + (spec ? shownName(*spec, longForm) : word) + "' needs a value ("
                + (spec ? spec->valueName : std::string()) + ")";
            return false;
        }
        if (code == '?') {
            if (optopt == 0)
                error = unknownLongOption(specs, word);
            else if (const OptionSpec* spec = specOfCode(specs, optopt))
                error = "option '" + shownName(*spec, true) + "' takes no value";
            else
                error = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
            return false;
        }
        const OptionSpec* spec = specOfCode(specs, code);
        if (!spec) {
            error = "unknown option '" + word + "'";
            return false;
        }
        if (!store(*spec, spec->valueName.empty() ? std::string() : std::string(optarg), error))
            return false;
    }
    // What follows "--" (or, with Order::OptionsFirst, the first positional
    // argument) is positional.
    for (int i = optind; i < argc; ++i)
        addPositional(words[i]);
    return true;
}

} // namespace PxaCli
