#pragma once

#include "package/PackageSignature.h"

#include <functional>
#include <ostream>
#include <string>

namespace PxaCli {

// Exit status of every command.
enum ExitStatus : int {
    ExitSuccess = 0,
    ExitFailure = 1, // the command ran and failed
    ExitUsage = 2,   // the command line was wrong; nothing was done
    ExitNotSignedByContact = 3, // decrypt --require-signature: the package is intact but no contact signed it
};

inline constexpr char ProgramName[] = "parcelix-cli";

// Where a command writes: results to `out`, messages and progress to `err`.
// Tests hand in string streams; the program hands in the standard streams,
// with `outError` telling why a write of `out` failed (an errno, 0 unknown).
class Console {
public:
    Console(std::ostream& out, std::ostream& err, bool errIsTerminal, std::function<int()> outError = {})
        : m_out(out)
        , m_err(err)
        , m_errIsTerminal(errIsTerminal)
        , m_outError(std::move(outError))
    {
    }

    std::ostream& out() { return m_out; }
    std::ostream& err() { return m_err; }
    // Where the sentence that reports success goes: nowhere with --quiet, to
    // standard error while standard output carries a package (-o -), else to
    // standard output.
    std::ostream& success();

    // Progress is drawn only on a terminal, and never with --quiet.
    [[nodiscard]] bool showsProgress() const { return m_errIsTerminal && !m_quiet; }
    void setQuiet(bool quiet) { m_quiet = quiet; }
    [[nodiscard]] bool quiet() const { return m_quiet; }
    // Standard output carries data (a package), so no text may go there.
    void setOutCarriesData(bool carries) { m_outCarriesData = carries; }

    // Flushes standard output. A failed write there turns the command's
    // `status` into a failure with "cannot write the standard output: REASON"
    // (a command whose result did not arrive did not succeed).
    int finish(int status);

    // "parcelix-cli: error: MESSAGE", then "parcelix-cli: hint: HINT" when given.
    int fail(const std::string& message, const std::string& hint = std::string());
    // The same for a wrong command line; gives ExitUsage.
    int usage(const std::string& message, const std::string& hint = std::string());
    // "parcelix-cli: warning: MESSAGE".
    void warn(const std::string& message);
    // "parcelix-cli: MESSAGE" on standard error, not with --quiet: what the
    // command is waiting for.
    void waiting(const std::string& message);
    // Who signed a package, on standard error: "parcelix-cli: signature:
    // TEXT" for a contact (not with --quiet), else a warning (unsigned, not a
    // contact, a contact's name with another key).
    void signature(const PxaUtils::SignatureOutcome& outcome);

private:
    void print(const char* kind, const std::string& message, const std::string& hint);

    std::ostream& m_out;
    std::ostream& m_err;
    bool m_errIsTerminal;
    std::function<int()> m_outError;
    std::ostream m_nowhere { nullptr };
    bool m_quiet = false;
    bool m_outCarriesData = false;
    bool m_outReported = false;
};

// Text from outside (certificate names, stored names, file names) with its
// control characters shown as \xNN, so it cannot move the cursor or rewrite
// the terminal it is printed on, and its invisible and bidirectional format
// characters as <U+XXXX>, so it cannot hide or reorder what it shows.
[[nodiscard]] std::string printable(const std::string& text);
[[nodiscard]] std::string printable(const std::u16string& text);

} // namespace PxaCli
