#include "ProgressReporter.h"

#include "core/SystemError.h"
#include "core/Utf.h"

#include <csignal>
#include <cstdio>

namespace PxaCli {

using namespace PxaUtils;

namespace {

volatile std::sig_atomic_t interruptRequested = 0;
struct sigaction previousInt {};
struct sigaction previousTerm {};
int activeReporters = 0;

extern "C" void onInterrupt(int)
{
    interruptRequested = 1;
}

void installInterruptHandlers()
{
    if (activeReporters++ > 0)
        return;
    interruptRequested = 0;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previousInt);
    ::sigaction(SIGTERM, &action, &previousTerm);
}

void removeInterruptHandlers()
{
    if (--activeReporters > 0)
        return;
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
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
    m_parameter.thread = this;
    installInterruptHandlers();
}

ProgressReporter::~ProgressReporter()
{
    finish();
    removeInterruptHandlers();
}

bool ProgressReporter::interrupted() const
{
    return interruptRequested != 0;
}

bool ProgressReporter::report(uint32_t operation, uint64_t total, uint64_t done, UserParameter* parameter)
{
    if (!parameter || !parameter->thread)
        return true;
    return static_cast<ProgressReporter*>(parameter->thread)->onReport(operation, total, done);
}

bool ProgressReporter::onReport(uint32_t operation, uint64_t total, uint64_t done)
{
    if (operation == EngineError) {
        if (!m_hadError) {
            m_hadError = true;
            m_error = m_parameter.error;
            m_errorName = m_parameter.currentName ? *m_parameter.currentName : std::u16string();
        }
        return false;
    }
    if (interrupted())
        return false;
    if (m_console.showsProgress())
        draw(operation, total, done, false);
    return true;
}

void ProgressReporter::draw(uint32_t operation, uint64_t total, uint64_t done, bool force)
{
    const auto now = std::chrono::steady_clock::now();
    const bool named = operation == WritingFile || operation == ExtractingFile;
    const std::u16string name = named && m_parameter.currentName ? *m_parameter.currentName : std::u16string();
    // A new stage starts with another operation, another file, or a count
    // that went back (the next file of the same kind).
    if (operation != m_operation || name != m_name || done < m_lastDone) {
        finish();
        m_operation = operation;
        m_name = name;
        m_started = now;
        m_lastPercent = -1;
        force = true;
    }
    m_lastDone = done;

    const int percent = total == 0 ? 100 : static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    const bool due = now - m_lastDrawn >= std::chrono::milliseconds(200);
    if (!force && percent == m_lastPercent && !due)
        return;
    m_lastPercent = percent;
    m_lastDrawn = now;

    const double seconds = std::chrono::duration<double>(now - m_started).count();
    const std::string rate = seconds > 0.0 ? rateText(static_cast<double>(done) / seconds) : std::string("-");
    // Carriage return and "erase line" redraw the same terminal line.
    std::string label = stageLabel(operation) + printable(name);
    if (!label.empty() && label.back() != ' ')
        label += ' ';
    m_console.err() << "\r\x1b[K" << label << percent << "% " << rate;
    m_console.err().flush();
    m_lineOpen = true;
}

void ProgressReporter::finish()
{
    if (m_lineOpen) {
        m_console.err() << '\n';
        m_console.err().flush();
        m_lineOpen = false;
    }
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

} // namespace PxaCli
