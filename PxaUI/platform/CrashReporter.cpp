/*
 * Prepares crash reporting while the process is healthy and writes the report from the failing
 * thread. install() fills fixed global buffers with the folder and header, addFile() adds
 * attachment paths, and the signal and terminate handlers only read them. A report moves through
 * three names: ".part" while being written, ".crash" while it waits, and ".offered" once the user
 * has been asked. Alternate signal stacks belong to single threads, so each thread that wants one
 * sets it up and clears it itself.
 */
#include "CrashReporter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Everything the handler needs is prepared at install time in fixed buffers,
// because a signal handler may not allocate or take locks.
constexpr int MaxAttachments = 8;
constexpr size_t PathCapacity = 4096;
constexpr size_t AltStackSize = 256 * 1024;
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int SignalCount = sizeof(FatalSignals) / sizeof(FatalSignals[0]);

// Kept with a trailing slash, so writeReport can append the file name directly.
char g_folder[PathCapacity];
char g_header[1024];
char g_attachments[MaxAttachments][PathCapacity];
std::atomic<int> g_attachmentCount{0};
std::atomic<bool> g_installed{false};
// Set by the first failure that writes a report, so a fault inside the handler or a later one does
// not start another.
volatile sig_atomic_t g_reporting = 0;
struct sigaction g_previous[SignalCount];
std::terminate_handler g_previousTerminate = nullptr;

// The calling thread's own signal stack, or null when it has none from here.
thread_local void* t_altStack = nullptr;

// The soft core-dump limit before disableCoreDumps, for the children.
struct rlimit g_savedCoreLimit {};
std::atomic<bool> g_coreLimitSaved{false};

// Loops because write() may take only part of the text. An error ends the output quietly, as a
// handler has nobody to tell.
void putText(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Decimal digits of a value into `out` (at least 21 bytes), async-signal-safe.
void formatNumber(unsigned long long value, char* out)
{
    char digits[21];
    int n = 0;
    // Digits come out lowest first and are reversed below: 1205 is collected as 5, 0, 2, 1. The
    // do-while makes zero yield "0", and 20 digits hold the largest 64-bit value.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 20);
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    out[n] = '\0';
}

// Appends at the terminator already in the buffer, so the buffer must start as a valid string,
// such as a zeroed one. Text that does not fit is cut, with one byte kept for the new terminator:
// a capacity of 64 holds 63 characters.
void appendText(char* buffer, size_t capacity, const char* text)
{
    const size_t used = std::strlen(buffer);
    size_t i = 0;
    while (text[i] != '\0' && used + i + 1 < capacity) {
        buffer[used + i] = text[i];
        ++i;
    }
    buffer[used + i] = '\0';
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Writes one report; `cause` is the line after "Cause: ". The report is
// written under a temporary name and renamed, so a half-written report is
// never offered.
void writeReport(const char* cause)
{
    char number[24];
    char partPath[PathCapacity + 64] = {};
    char finalPath[PathCapacity + 64] = {};
    appendText(partPath, sizeof partPath, g_folder);
    appendText(partPath, sizeof partPath, "crash-");
    formatNumber(static_cast<unsigned long long>(::time(nullptr)), number);
    appendText(partPath, sizeof partPath, number);
    appendText(partPath, sizeof partPath, "-");
    formatNumber(static_cast<unsigned long long>(::getpid()), number);
    appendText(partPath, sizeof partPath, number);
    // Copied before a suffix is added, so both paths share one stem, such as
    // "crash-1700000000-4242" for that time and process id.
    appendText(finalPath, sizeof finalPath, partPath);
    appendText(partPath, sizeof partPath, ".part");
    appendText(finalPath, sizeof finalPath, CrashReporter::WaitingSuffix);

    // O_EXCL and O_NOFOLLOW refuse a name that already exists, even as a link, and mode 0600 keeps
    // the report readable by its owner only. If this fails, no report is written and the process
    // still ends as usual.
    const int fd = ::open(partPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    putText(fd, g_header);
    putText(fd, "Cause: ");
    putText(fd, cause);
    putText(fd, "\n");
    const int count = g_attachmentCount.load();
    for (int i = 0; i < count; ++i) {
        putText(fd, "Attachment: ");
        putText(fd, g_attachments[i]);
        putText(fd, "\n");
    }
    putText(fd, "Backtrace:\n");
    void* frames[64];
    const int depth = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, depth, fd);
    ::fsync(fd);
    ::close(fd);
    ::rename(partPath, finalPath);
}

// The signal stays blocked while its handler runs, so the one raised at the end is delivered on
// return, with the default action. The process therefore ends with the status of the original
// signal.
void onFatalSignal(int sig, siginfo_t*, void*)
{
    if (!g_reporting) {
        g_reporting = 1;
        char cause[64] = {};
        char number[24];
        appendText(cause, sizeof cause, "signal ");
        formatNumber(static_cast<unsigned long long>(sig), number);
        appendText(cause, sizeof cause, number);
        appendText(cause, sizeof cause, " (");
        appendText(cause, sizeof cause, signalName(sig));
        appendText(cause, sizeof cause, ")");
        writeReport(cause);
    }
    // End with the signal's default action (the handler was reset on entry).
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// The default SIGABRT action is restored before abort(), so onFatalSignal does not run for the
// same failure.
[[noreturn]] void onTerminate()
{
    if (!g_reporting) {
        g_reporting = 1;
        writeReport("std::terminate (an exception nobody caught, or a broken noexcept promise)");
    }
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

bool setAltStack()
{
    // No count is kept: repeated calls share one stack, and a single clearAltStack removes it.
    if (t_altStack)
        return true;
    void* memory = std::malloc(AltStackSize);
    if (!memory)
        return false;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = AltStackSize;
    stack.ss_flags = 0;
    if (::sigaltstack(&stack, nullptr) != 0) {
        std::free(memory);
        return false;
    }
    // Remembered only after sigaltstack() accepted it, so a failed attempt can be repeated.
    t_altStack = memory;
    return true;
}

void clearAltStack()
{
    if (!t_altStack)
        return;
    // The kernel must let go of the stack before its memory is freed, or a later signal could run
    // on freed memory.
    stack_t stack{};
    stack.ss_flags = SS_DISABLE;
    ::sigaltstack(&stack, nullptr);
    std::free(t_altStack);
    t_altStack = nullptr;
}

void copyPath(char* target, const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    // Cuts at 4095 bytes to leave room for the terminator.
    const size_t n = std::min(static_cast<size_t>(bytes.size()), PathCapacity - 1);
    std::memcpy(target, bytes.constData(), n);
    target[n] = '\0';
}

} // namespace

// Returns 0 on success or if already installed, 1 for unusable info, 2 if the folder cannot be
// created, 3 if its path is too long and 4 without a signal stack. The handlers go in last, so a
// failure leaves the signals untouched.
int CrashReporter::install(const InstallInfo& info)
{
    if (g_installed.load())
        return 0;
    if (info.size != 100 || info.reportFolder.isEmpty())
        return 1;
    QString folder = info.reportFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!QDir().mkpath(folder))
        return 2;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The file name adds at most 53 bytes: "crash-" (6), two numbers of up to 20 digits, a dash
    // and ".crash" (6). The 64 bytes held back cover that and the terminator. The length is taken
    // after encoding, since one character can need several bytes.
    if (QFile::encodeName(folder).size() >= static_cast<qsizetype>(PathCapacity - 64))
        return 3;
    copyPath(g_folder, folder);

    // Emptied first because appendText continues after existing text. A header over 1023 bytes is
    // cut.
    g_header[0] = '\0';
    const QByteArray header = "Product: " + info.appName.toUtf8() + "\nVersion: " + info.appVersion.toUtf8()
        + "\nSend to: " + info.emailTo.toUtf8() + "\nSubject: " + info.emailSubject.toUtf8() + "\n";
    appendText(g_header, sizeof g_header, header.constData());

    disableCoreDumps();

    // backtrace() loads its unwinder on first use, which is not safe inside a
    // signal handler: use it once now.
    void* frames[4];
    (void)::backtrace(frames, 4);

    if (!setAltStack())
        return 4;
    for (int i = 0; i < SignalCount; ++i) {
        struct sigaction action {};
        action.sa_sigaction = &onFatalSignal;
        // SA_ONSTACK lets the handler run when the normal stack has overflowed, and SA_RESETHAND
        // makes a repeat of the same signal fatal at once.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(FatalSignals[i], &action, &g_previous[i]);
    }
    g_previousTerminate = std::set_terminate(&onTerminate);
    g_installed.store(true);
    return 0;
}

void CrashReporter::uninstall()
{
    // The exchange makes a second call, or one without an install, do nothing.
    if (!g_installed.exchange(false))
        return;
    for (int i = 0; i < SignalCount; ++i)
        ::sigaction(FatalSignals[i], &g_previous[i], nullptr);
    std::set_terminate(g_previousTerminate);
    // Comes after the handlers are gone, since they run on this stack. Only the calling thread's
    // stack is freed; other threads call uninstallFromCurrentThread.
    clearAltStack();
    g_attachmentCount.store(0);
}

bool CrashReporter::isInstalled()
{
    return g_installed.load();
}

// Returns 1 when not installed or the path is empty, 2 for a missing file without
// AllowMissingFile, and 3 when all 8 places are taken. The name and description are not used.
int CrashReporter::addFile(const QString& path, const QString&, const QString&, uint32_t flags)
{
    if (!g_installed.load() || path.isEmpty())
        return 1;
    if (!(flags & AllowMissingFile) && !QFileInfo::exists(path))
        return 2;
    const int index = g_attachmentCount.load();
    if (index >= MaxAttachments)
        return 3;
    copyPath(g_attachments[index], path);
    // Raised only after the path is complete, so a crash during the copy does not list a
    // half-written entry.
    g_attachmentCount.store(index + 1);
    return 0;
}

int CrashReporter::installForCurrentThread(uint32_t)
{
    if (!g_installed.load())
        return 1;
    return setAltStack() ? 0 : 2;
}

void CrashReporter::uninstallFromCurrentThread()
{
    clearAltStack();
}

void CrashReporter::disableCoreDumps()
{
#ifdef NDEBUG
    // The hard limit stays: an unprivileged process can never raise it again,
    // and the programs this one starts would inherit it.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
        // Only the first call saves the limit. install() calls this again, and by then the soft
        // limit may already be 0, which children must not get back.
        if (!g_coreLimitSaved.load())
            g_savedCoreLimit = limit;
        g_coreLimitSaved.store(true);
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &limit);
    }
    // Not inherited across exec.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

void CrashReporter::restoreCoreLimit()
{
    if (g_coreLimitSaved.load())
        ::setrlimit(RLIMIT_CORE, &g_savedCoreLimit);
}

QStringList CrashReporter::waitingReports(const QString& folder)
{
    QDir dir(folder);
    QStringList reports;
    // QDir::Time sorts newest first, so Reversed gives oldest first. The pattern passes over
    // ".part" and ".offered" files.
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*") + QLatin1String(WaitingSuffix)},
                                                    QDir::Files | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    for (const QFileInfo& entry : entries)
        reports.append(entry.absoluteFilePath());
    return reports;
}

QStringList CrashReporter::attachmentsOf(const QString& reportPath)
{
    QStringList files;
    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly))
        return files;
    const QByteArray prefix = "Attachment: ";
    // The header and the attachments come first; the backtrace can be long.
    while (!file.atEnd()) {
        // The limit leaves room for the prefix and a path of full length on one line.
        const QByteArray line = file.readLine(PathCapacity + 64).trimmed();
        if (line == "Backtrace:")
            break;
        if (line.startsWith(prefix))
            files.append(QFile::decodeName(line.mid(prefix.size())));
    }
    return files;
}

// Swaps the suffix, so "crash-1700000000-4242.crash" becomes "crash-1700000000-4242.offered" and
// waitingReports no longer finds it.
QString CrashReporter::markOffered(const QString& reportPath)
{
    QString offered = reportPath;
    if (offered.endsWith(QLatin1String(WaitingSuffix)))
        offered.chop(static_cast<int>(std::strlen(WaitingSuffix)));
    offered += QLatin1String(OfferedSuffix);
    // QFile::rename does not overwrite, so an older file of that name has to go first.
    QFile::remove(offered);
    if (!QFile::rename(reportPath, offered))
        return {};
    // Its age counts from the offer, for removeOfferedOlderThan.
    QFile file(offered);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    return offered;
}

void CrashReporter::removeOfferedOlderThan(const QString& folder, int days)
{
    // With days = 30, a report last modified 31 days ago is removed and one from 29 days ago
    // stays.
    const QDateTime limit = QDateTime::currentDateTime().addDays(-days);
    const QFileInfoList entries = QDir(folder).entryInfoList({QStringLiteral("*") + QLatin1String(OfferedSuffix)},
                                                             QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (entry.lastModified() < limit)
            QFile::remove(entry.absoluteFilePath());
    }
}

void CrashReporter::discard(const QString& reportPath)
{
    QFile::remove(reportPath);
}
