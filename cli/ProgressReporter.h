#pragma once

#include "Console.h"
#include "SignalStop.h"

#include "core/ErrorInfo.h"
#include "core/Progress.h"

#include <chrono>
#include <string>

namespace PxaCli {

// Receives the engine's reports for one operation. While standard error is a
// terminal (and --quiet was not given) it draws one line per stage with its
// percentage and rate. An error report stops the operation: the command line
// cannot ask the user whether to go on, so the first error ends the work and
// is kept for the final message, unless unreadable source files are to be
// skipped. A stop signal (see SignalStop, which the reporter holds) stops the
// operation at its next report, so the engine still removes what it made.
class ProgressReporter {
public:
    explicit ProgressReporter(Console& console);
    ~ProgressReporter();
    ProgressReporter(const ProgressReporter&) = delete;
    ProgressReporter& operator=(const ProgressReporter&) = delete;

    // Hand these to the engine.
    [[nodiscard]] PxaUtils::ProgressCallback callback() const { return &ProgressReporter::report; }
    [[nodiscard]] PxaUtils::UserParameter* userParameter() { return &m_parameter; }

    // Ends the progress line, if one is drawn.
    void finish();

    [[nodiscard]] bool hadError() const { return m_hadError; }
    [[nodiscard]] const PxaUtils::ErrorInfo& error() const { return m_error; }
    [[nodiscard]] const std::u16string& errorName() const { return m_errorName; }
    [[nodiscard]] bool interrupted() const;
    // A source file that cannot be opened is left out with a warning instead
    // of stopping the work (--ignore-failed-read).
    void setSkipUnreadable(bool skip) { m_skipUnreadable = skip; }
    // The user file of the last file report (stored name while packing,
    // stored name while extracting), and the last kind of report: where a
    // failure happened.
    [[nodiscard]] const std::u16string& lastName() const { return m_lastName; }
    [[nodiscard]] uint32_t lastOperation() const { return m_lastOperation; }
    [[nodiscard]] bool encrypted() const { return m_encrypted; }
    // The last file report was about a user's file, not the package's own entries.
    [[nodiscard]] bool lastWasUserFile() const { return !m_inPackage; }

private:
    static bool report(uint32_t operation, uint64_t total, uint64_t done, PxaUtils::UserParameter* parameter);
    bool onReport(uint32_t operation, uint64_t total, uint64_t done);
    void draw(uint32_t operation, uint64_t total, uint64_t done, bool force);

    Console& m_console;
    SignalStop m_signals;
    PxaUtils::UserParameter m_parameter;
    bool m_skipUnreadable = false;
    bool m_encrypted = false;
    bool m_decrypted = false;
    bool m_inPackage = false;
    std::u16string m_lastName;
    uint32_t m_lastOperation = ~0u;
    bool m_hadError = false;
    PxaUtils::ErrorInfo m_error;
    std::u16string m_errorName;

    // The stage being drawn: operation, the name it is about, when it began.
    uint32_t m_operation = ~0u;
    std::u16string m_name;
    uint64_t m_lastDone = 0;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::time_point m_lastDrawn;
    int m_lastPercent = -1;
    bool m_lineOpen = false;
};

// The program's message for the outcome of an engine operation: the two
// package messages for a damaged package or a package not meant for the user,
// or the error's own text with the name of the file it concerns.
[[nodiscard]] std::string engineErrorMessage(const PxaUtils::ErrorInfo& error, const std::u16string& name);

// Why opening or listing a package failed where no report told it: the
// cryptographic failures in their own words, never as a file's.
[[nodiscard]] std::string packageFailureReason(const PxaUtils::ErrorInfo& result);

} // namespace PxaCli
