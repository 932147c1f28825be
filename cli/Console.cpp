#include "Console.h"

#include "SystemReason.h"

#include "contacts/ContactNameRules.h"
#include "core/Utf.h"

#include <cstdio>

namespace PxaCli {

void Console::print(const char* kind, const std::string& message, const std::string& hint)
{
    m_err << ProgramName << ": " << kind << ": " << message << '\n';
    if (!hint.empty())
        m_err << ProgramName << ": hint: " << hint << '\n';
    m_err.flush();
}

std::ostream& Console::success()
{
    // The stream returned here has no buffer, so what a caller writes to it is dropped without a
    // test of its own.
    if (m_quiet)
        return m_nowhere;
    return m_outCarriesData ? m_err : m_out;
}

int Console::finish(int status)
{
    // Buffered output can fail as late as the flush, so the state is tested after it.
    m_out.flush();
    if (m_out.good())
        return status;
    // A second call with the stream still broken keeps the failure status but does not print the
    // message again.
    if (m_outReported)
        return ExitFailure;
    m_outReported = true;
    const int err = m_outError ? m_outError() : 0;
    fail("cannot write the standard output: " + (err != 0 ? reasonFromErrno(err) : std::string("the write failed")));
    return ExitFailure;
}

int Console::fail(const std::string& message, const std::string& hint)
{
    print("error", message, hint);
    return ExitFailure;
}

int Console::usage(const std::string& message, const std::string& hint)
{
    print("error", message, hint);
    return ExitUsage;
}

void Console::waiting(const std::string& message)
{
    if (m_quiet)
        return;
    m_err << ProgramName << ": " << message << '\n';
    m_err.flush();
}

void Console::warn(const std::string& message)
{
    print("warning", message, std::string());
}

void Console::signature(const PxaUtils::SignatureOutcome& outcome)
{
    // Quiet silences only the good case; any other signature state is a warning and is shown
    // regardless.
    if (outcome.state != PxaUtils::SignatureState::SignedByContact)
        warn(printable(outcome.text()));
    else if (!m_quiet)
        print("signature", printable(outcome.text()), std::string());
}

namespace {

// Control characters as "\xNN"; bytes of broken UTF-8 stay as they are.
std::string escapedControls(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace

std::string printable(const std::string& text)
{
    const std::string escaped = escapedControls(text);
    // Text that is valid UTF-8 also gets its invisible and reordering
    // characters shown as "<U+202E>", so that a name cannot hide what it is.
    for (size_t at = 0; at < escaped.size();) {
        char32_t cp = 0;
        const size_t used = PxaUtils::decodeUtf8(std::string_view(escaped).substr(at), cp);
        if (used == 0)
            return escaped;
        at += used;
    }
    return PxaUtils::toUtf8(PxaUtils::ContactNameRules::visibleName(PxaUtils::fromUtf8(escaped)));
}

std::string printable(const std::u16string& text)
{
    return printable(PxaUtils::toUtf8(text));
}

} // namespace PxaCli
