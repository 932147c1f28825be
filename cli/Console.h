#pragma once

#include <ostream>
#include <string>

namespace PxaCli {

// Exit status of every command.
enum ExitStatus : int {
    ExitSuccess = 0,
    ExitFailure = 1, // the command ran and failed
    ExitUsage = 2,   // the command line was wrong; nothing was done
};

inline constexpr char ProgramName[] = "parcelix-cli";

// Where a command writes: results to `out`, messages and progress to `err`.
// Tests hand in string streams; the program hands in the standard streams.
class Console {
public:
    Console(std::ostream& out, std::ostream& err, bool errIsTerminal)
        : m_out(out)
        , m_err(err)
        , m_errIsTerminal(errIsTerminal)
    {
    }

    std::ostream& out() { return m_out; }
    std::ostream& err() { return m_err; }

    // Progress is drawn only on a terminal, and never with --quiet.
    [[nodiscard]] bool showsProgress() const { return m_errIsTerminal && !m_quiet; }
    void setQuiet(bool quiet) { m_quiet = quiet; }

    // "parcelix-cli: error: MESSAGE", then "parcelix-cli: hint: HINT" when given.
    int fail(const std::string& message, const std::string& hint = std::string());
    // The same for a wrong command line; gives ExitUsage.
    int usage(const std::string& message, const std::string& hint = std::string());
    // "parcelix-cli: warning: MESSAGE".
    void warn(const std::string& message);

private:
    void print(const char* kind, const std::string& message, const std::string& hint);

    std::ostream& m_out;
    std::ostream& m_err;
    bool m_errIsTerminal;
    bool m_quiet = false;
};

// Text from outside (certificate names, stored names, file names) with its
// control characters shown as \xNN, so it cannot move the cursor or rewrite
// the terminal it is printed on.
[[nodiscard]] std::string printable(const std::string& text);
[[nodiscard]] std::string printable(const std::u16string& text);

} // namespace PxaCli
