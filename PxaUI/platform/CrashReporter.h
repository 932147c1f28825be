#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The program's own crash reporter. Fatal signals (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT) and std::terminate write a short report (product,
// version, cause, the files to attach, a backtrace) into the report folder,
// using async-signal-safe calls only, and then end the process with the
// signal's default action. The next start offers to mail a waiting report.
class CrashReporter {
public:
    // What a report is made with.
    struct InstallInfo {
        uint16_t size = 100;
        QString appName;
        QString appVersion;
        QString emailTo;
        QString emailSubject;
        QString uploadUrl;
        // Transport priorities: upload, SMTP, mail program; -1 is not used.
        int httpPriority = -1;
        int smtpPriority = -1;
        int mailPriority = 1;
        // Every handler the reporter offers, extra information shown to the
        // user, more files may be attached.
        uint32_t flags = 0x601FFF;
        QString iconPath;
        // Where reports are written; created when missing.
        QString reportFolder;
    };

    // Flag of addFile: a file missing at crash time is acceptable.
    static constexpr uint32_t AllowMissingFile = 2;

    // Installs the handlers for the process and the calling thread.
    // 0 means installed; any other value means the program runs without
    // crash reports.
    [[nodiscard]] static int install(const InstallInfo& info);
    // Removes the handlers for the process.
    static void uninstall();
    [[nodiscard]] static bool isInstalled();

    // Lists a file in every report as one to attach when the report is sent.
    static int addFile(const QString& path, const QString& destinationName, const QString& description,
                       uint32_t flags);

    // Gives the calling thread an alternate signal stack, so that a stack
    // overflow on it still yields a report. 0 when installed for this thread;
    // non-zero when the process reporter is not installed.
    [[nodiscard]] static int installForCurrentThread(uint32_t flags);
    // Undoes installForCurrentThread for the calling thread.
    static void uninstallFromCurrentThread();

    // Turns core dumps off for this process: a dump could hold a private
    // key. Only the soft limit is lowered, so that children can get the
    // user's limit back (restoreCoreLimit).
    static void disableCoreDumps();
    // Puts back the soft core-dump limit the process had before
    // disableCoreDumps. Async-signal-safe: meant for a child between fork
    // and exec.
    static void restoreCoreLimit();

    // Reports in `folder` that have not been offered to the user yet, oldest first.
    [[nodiscard]] static QStringList waitingReports(const QString& folder);
    // The files a report lists for attachment.
    [[nodiscard]] static QStringList attachmentsOf(const QString& reportPath);
    // Marks a report as offered: renames it (the report stays on disk for
    // the mail program, which reads the attachment later) and dates it now.
    // Returns the new path, or empty when the rename failed.
    static QString markOffered(const QString& reportPath);
    static void discard(const QString& reportPath);
    // Removes the offered reports in `folder` offered longer ago than `days`.
    static void removeOfferedOlderThan(const QString& folder, int days);

    // Suffix of a report that waits to be offered.
    static constexpr char WaitingSuffix[] = ".crash";
    // Suffix of a report that was offered.
    static constexpr char OfferedSuffix[] = ".offered";
};
