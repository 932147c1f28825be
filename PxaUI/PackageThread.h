#pragma once

#include "AppConstants.h"
#include "core/ErrorInfo.h"
#include "core/Progress.h"
#include "package/PackageSignature.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

namespace PxaUtils {
class PackageEngine;
enum class OverwriteAnswer;
}

// Runs one package operation (create or open) at a time on a worker thread
// and turns every engine report, and the engine's question about files an
// opening would replace, into a signal. The window connects them with
// Qt::BlockingQueuedConnection, so the worker waits while the window's slot
// runs and the user parameter needs no lock.
class PackageThread : public QThread {
    Q_OBJECT

public:
    // What the worker runs: the package engine's progress reports have their own
    // PxaUtils::Operation.
    enum Job : uint32_t { None = 0, Create = 1, Open = 2 };

    // The stop flag belongs to the caller and must outlive the thread.
    PackageThread(const StopFlag* stopFlag, QObject* parent, PxaUtils::PackageEngine* engine);
    ~PackageThread() override;

    void setEngine(PxaUtils::PackageEngine* engine) { m_engine = engine; }
    void setJob(uint32_t job) { m_job = job; }
    [[nodiscard]] uint32_t job() const { return m_job; }
    // Code and category of the last run's outcome; success before the first run.
    [[nodiscard]] PxaUtils::ErrorInfo result() const { return m_result; }
    [[nodiscard]] bool stopRequested() const { return m_stopFlag && m_stopFlag->load(); }
    // True once the operation of the current run has returned: the worker
    // sends no more reports and only has to end.
    [[nodiscard]] bool workDone() const { return m_workDone.load(); }

    // Whole-number percentage of a report, -1 when the total is 0.
    [[nodiscard]] static int percentOf(uint64_t total, uint64_t done);

    // The callback handed to the engine; runs on the worker.
    static bool progressCallback(uint32_t operation, uint64_t total, uint64_t done,
                                 PxaUtils::UserParameter* userParameter);

signals:
    // A report with its whole percentage (-1 when the total is 0) and the
    // bytes done of the report's total, sent only when the percentage changed.
    void statusUpdate(uint operation, int percent, PxaUtils::UserParameter* user_parameter, quint64 done,
                      quint64 total);
    void engineError(PxaUtils::UserParameter* user_parameter, bool& status);
    // Once per opening, after the package was verified and before any file
    // is revealed, when files exist that it would replace (their full paths).
    // The answer starts as Cancel. Without a receiver the engine replaces them.
    void overwriteQuestion(const std::vector<std::u16string>& existingTargets, PxaUtils::OverwriteAnswer& answer);
    // Once per opening signed by someone who is not a contact, after the
    // package was verified and before the destination is looked at. The
    // answer starts as false (nothing is extracted). Without a receiver the
    // engine extracts.
    void senderQuestion(const PxaUtils::SignatureOutcome& outcome, bool& extract);
    // A keyring call of the worker has been waiting for a moment (true; the
    // keyring may be showing its unlock prompt), or has returned (false).
    void keyringWait(bool waiting);

protected:
    void run() override;

private:
    // The engine's overwrite handler; runs on the worker. A stop asked for
    // before or while the question is open always answers Cancel.
    [[nodiscard]] PxaUtils::OverwriteAnswer askOverwrite(const std::vector<std::u16string>& existingTargets);
    // The engine's sender handler; runs on the worker, and as the overwrite
    // handler a stop always answers No.
    [[nodiscard]] bool askSender(const PxaUtils::SignatureOutcome& outcome);
    // How the worker waits for a keyring call: until it returns or its own
    // time is up, whatever the user does meanwhile, since the keyring daemon
    // aborts when a call is cancelled while its prompt is open. A stop ends
    // the work at the next report, after the call.
    [[nodiscard]] bool waitForKeyring(const std::function<bool()>& finished, std::chrono::milliseconds limit);
    PxaUtils::PackageEngine* m_engine = nullptr;
    PxaUtils::ErrorInfo m_result;
    const StopFlag* m_stopFlag = nullptr;
    uint32_t m_job = None;
    PxaUtils::UserParameter m_userParameter;
    // The percentage of the last statusUpdate of this run: a report with the
    // same whole-number percentage changes nothing the window shows, so it is
    // not sent (the stop flag is still read at every report).
    int m_lastEmittedPercent = -1;
    std::atomic_bool m_workDone{false};
};
