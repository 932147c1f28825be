#include "ProgressReporter.h"

#include "SignalStop.h"
#include "SystemReason.h"

#include "core/SystemError.h"
#include "core/Utf.h"

#include <cstdio>

namespace PxaCli {

using namespace PxaUtils;

namespace {

// The form of the names a package's own two entries carry ("PXA....tmp",
// no folder): an engine that copies them out reports them as files.
bool isPackageEntryName(const std::u16string& name)
{
    // The size check asks for at least one character between "PXA" and ".tmp", so "PXA1.tmp" with
    // 8 characters passes and "PXA.tmp" with 7 does not. It also keeps the subtraction from
    // wrapping around.
    return name.size() > 7 && name.compare(0, 3, u"PXA") == 0 && name.compare(name.size() - 4, 4, u".tmp") == 0
        && name.find(u'\\') == std::u16string::npos;
}

const char* stageLabel(uint32_t operation)
{
    switch (operation) {
    case Encrypting: return "Encryption...";
    case Decrypting: return "Decryption...";
    case Hashing: return "Hashing...";
    case WritingFile: return "Writing File: ";
    case ExtractingFile: return "Extracting File: ";
    default: return "";
    }
}

std::string rateText(double bytesPerSecond)
{
    static const char* const units[] = { "B/s", "KiB/s", "MiB/s", "GiB/s" };
    size_t unit = 0;
    // The loop ends at the last unit, so very high rates stay in GiB/s: 1536 gives "1.5 KiB/s",
    // and 2048 GiB per second gives "2048.0 GiB/s".
    while (bytesPerSecond >= 1024.0 && unit + 1 < std::size(units)) {
        bytesPerSecond /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", bytesPerSecond, units[unit]);
    return text;
}

} // namespace

ProgressReporter::ProgressReporter(Console& console)
    : m_console(console)
{
    // The engine's parameter points back at this object, which therefore must stay at its address
    // while the engine uses it.
    m_parameter.thread = this;
}

ProgressReporter::~ProgressReporter()
{
    finish();
}

bool ProgressReporter::interrupted() const
{
    return SignalStop::requested() != 0;
}

bool ProgressReporter::report(uint32_t operation, uint64_t total, uint64_t done, UserParameter* parameter)
{
    // Without a reporter to ask, the operation simply goes on.
    if (!parameter || !parameter->thread)
        return true;
    return static_cast<ProgressReporter*>(parameter->thread)->onReport(operation, total, done);
}

bool ProgressReporter::onReport(uint32_t operation, uint64_t total, uint64_t done)
{
    // Errors are handled before the stop check, so an error that arrives together with a stop
    // signal is still recorded.
    if (operation == EngineError) {
        const std::u16string* name = m_parameter.currentName;
        // Only system errors that concern a named file can be skipped; others end the work even
        // when skipping is on.
        if (m_skipUnreadable && name && !name->empty() && m_parameter.error.category() == CategorySystem) {
            m_console.warn("cannot read " + printable(*name) + ": " + reasonFromResult(m_parameter.error) + "; left out");
            return !interrupted();
        }
        // The first error is kept; later reports must not hide the cause.
        if (!m_hadError) {
            m_hadError = true;
            m_error = m_parameter.error;
            m_errorName = m_parameter.currentName ? *m_parameter.currentName : std::u16string();
        }
        return false;
    }
    if (interrupted())
        return false;
    // The package's own entries carry temporary names that mean nothing to
    // the user: once encryption has run, writing is the package's; until
    // decryption runs, reading entries is the package's.
    if (operation == Encrypting)
        m_encrypted = true;
    if (operation == Decrypting)
        m_decrypted = true;
    if (operation == WritingFile || operation == ExtractingFile) {
        // The name test applies only before decryption: an early "PXA1.tmp" is the package's
        // entry, while a file of that name extracted after decryption is the user's. Reports of
        // other kinds leave m_inPackage as it was.
        m_inPackage = operation == WritingFile ? m_encrypted
                                               : !m_decrypted && m_parameter.currentName
                && isPackageEntryName(*m_parameter.currentName);
        if (!m_inPackage && m_parameter.currentName)
            m_lastName = *m_parameter.currentName;
    }
    // The state is updated even when nothing is drawn, because lastName and lastOperation must
    // also be right without a progress line.
    m_lastOperation = operation;
    if (m_console.showsProgress())
        draw(operation, total, done, false);
    return true;
}

void ProgressReporter::draw(uint32_t operation, uint64_t total, uint64_t done, bool force)
{
    const auto now = std::chrono::steady_clock::now();
    const bool named = (operation == WritingFile || operation == ExtractingFile) && !m_inPackage;
    const std::u16string name = named && m_parameter.currentName ? *m_parameter.currentName : std::u16string();
    // A new stage starts with another operation, another file, or a count
    // that went back (the next file of the same kind).
    if (operation != m_operation || name != m_name || done < m_lastDone) {
        // finish must run before the assignments below, because it resets the operation, the name
        // and the last count.
        finish();
        m_operation = operation;
        m_name = name;
        m_started = now;
        m_lastPercent = -1;
        force = true;
    }
    m_lastDone = done;

    // An empty total counts as complete, which avoids dividing by zero. Dividing as double avoids
    // overflow from multiplying a large count by 100, and the cast rounds down: 2 of 3 gives 66.
    const int percent = total == 0 ? 100 : static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    const bool due = now - m_lastDrawn >= std::chrono::milliseconds(200);
    // An unchanged percentage is redrawn at most every 200 ms, which keeps the rate current in
    // long stages without flooding the terminal.
    if (!force && percent == m_lastPercent && !due)
        return;
    m_lastPercent = percent;
    m_lastDrawn = now;

    const double seconds = std::chrono::duration<double>(now - m_started).count();
    // The rate is the average since the stage began: 10 MiB after 4 seconds shows "2.5 MiB/s". The
    // first drawing of a stage has no elapsed time and shows "-".
    const std::string rate = seconds > 0.0 ? rateText(static_cast<double>(done) / seconds) : std::string("-");
    // Carriage return and "erase line" redraw the same terminal line.
    std::string label = (operation == WritingFile || operation == ExtractingFile) && m_inPackage
        ? std::string(operation == WritingFile ? "Writing Package..." : "Reading Package...")
        : stageLabel(operation) + printable(name);
    // Labels such as "Encryption..." and those ending in a file name need a space before the
    // percentage; "Writing File: " without a name already has one.
    if (!label.empty() && label.back() != ' ')
        label += ' ';
    m_console.err() << "\r\x1b[K" << label << percent << "% " << rate;
    m_console.err().flush();
    m_lineOpen = true;
}

void ProgressReporter::finish()
{
    // Only an open line gets a line break, so repeated calls, the destructor's included, print
    // nothing more.
    if (m_lineOpen) {
        m_console.err() << '\n';
        m_console.err().flush();
        m_lineOpen = false;
    }
    // No report kind is expected to match this value, so the next drawing starts a new stage.
    m_operation = ~0u;
    m_name.clear();
    m_lastDone = 0;
}

std::string engineErrorMessage(const ErrorInfo& error, const std::u16string& name)
{
    switch (error.code()) {
    case ErrorCode::BadFormat:
    case ErrorCode::NteBadUid:
        return "This file is not a valid Parcelix package file.";
    case ErrorCode::RecipientNotFound:
        return "The package cannot be decrypted. You are not in the list of recipients who can view the files, you will not be able to access it.";
    default:
        break;
    }
    if (error.category() == CategoryCancelled || error.code() == ErrorCode::Cancelled)
        return "The operation was canceled by the user.";
    std::string text = toUtf8(error.text());
    if (text.empty()) {
        char code[32];
        std::snprintf(code, sizeof code, error.code() > 0xFFFF ? "error 0x%08X" : "error %u", error.code());
        text = code;
    }
    std::string message = "An error occurred while processing: " + text;
    if (!name.empty())
        message += " (" + printable(name) + ")";
    return message;
}

std::string packageFailureReason(const ErrorInfo& result)
{
    switch (result.code()) {
    case ErrorCode::CannotMake:
        return "its key could not be recovered with your key";
    case ErrorCode::NteBadUid:
        return "its digest could not be computed";
    default:
        return reasonFromResult(result);
    }
}

} // namespace PxaCli
