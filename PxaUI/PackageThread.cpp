#include "PackageThread.h"

#include "SecretServiceStore.h"
#include "package/PackageEngine.h"
#include "platform/KeyringWait.h"
#include "platform/CrashReporter.h"

#include <QMetaMethod>

#include <thread>

PackageThread::PackageThread(const StopFlag* stopFlag, QObject* parent, PxaUtils::PackageEngine* engine)
    : QThread(parent)
    , m_engine(engine)
    , m_stopFlag(stopFlag)
{
    m_userParameter.thread = this;
}

PackageThread::~PackageThread()
{
    // A worker may still be finishing (the window waits for it before it goes);
    // never destroy a running QThread.
    wait();
}

void PackageThread::run()
{
    const bool reporterInstalled = CrashReporter::installForCurrentThread(0) == 0;
    m_workDone = false;
    m_lastEmittedPercent = -1;
    PxaSecretService::SecretServiceStore::setWaiterForThisThread(
        [this](const std::function<bool()>& finished, std::chrono::milliseconds limit) {
            return waitForKeyring(finished, limit);
        });
    if (m_engine) {
        m_engine->setCallback(&PackageThread::progressCallback);
        m_engine->setUserParameter(&m_userParameter);
        if (isSignalConnected(QMetaMethod::fromSignal(&PackageThread::overwriteQuestion)))
            m_engine->setOverwriteHandler(
                [this](const std::vector<std::u16string>& targets) { return askOverwrite(targets); });
        else
            m_engine->setOverwriteHandler(nullptr);
        if (isSignalConnected(QMetaMethod::fromSignal(&PackageThread::senderQuestion)))
            m_engine->setSenderHandler(
                [this](const PxaUtils::SignatureOutcome& outcome) { return askSender(outcome); });
        else
            m_engine->setSenderHandler(nullptr);
        if (m_job == Create)
            m_result = m_engine->createPackage();
        else if (m_job == Open)
            m_result = m_engine->openPackage();
    }
    PxaSecretService::SecretServiceStore::setWaiterForThisThread(nullptr);
    if (reporterInstalled)
        CrashReporter::uninstallFromCurrentThread();
    m_workDone = true;
}

PxaUtils::OverwriteAnswer PackageThread::askOverwrite(const std::vector<std::u16string>& existingTargets)
{
    if (stopRequested())
        return PxaUtils::OverwriteAnswer::Cancel;
    PxaUtils::OverwriteAnswer answer = PxaUtils::OverwriteAnswer::Cancel;
    // The receiver writes into this local variable through the reference, so the emit must not
    // return before the slot has finished.
    emit overwriteQuestion(existingTargets, answer);
    // The engine checks only its own stop request after the question: a stop
    // the window asked for meanwhile must not let the files appear.
    return stopRequested() ? PxaUtils::OverwriteAnswer::Cancel : answer;
}

bool PackageThread::askSender(const PxaUtils::SignatureOutcome& outcome)
{
    if (stopRequested())
        return false;
    bool extract = false;
    emit senderQuestion(outcome, extract);
    return extract && !stopRequested();
}

bool PackageThread::waitForKeyring(const std::function<bool()>& finished, std::chrono::milliseconds limit)
{
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    while (!finished()) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= limit)
            return false;
        // Most calls end well before the window needs to say anything.
        if (!told && waited >= KeyringWait::BoxDelay) {
            told = true;
            emit keyringWait(true);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (told)
        emit keyringWait(false);
    return true;
}

int PackageThread::percentOf(uint64_t total, uint64_t done)
{
    if (total == 0)
        return -1;
    // Dividing as double avoids the overflow that done * 100 could cause in 64 bits. The cast
    // drops the fraction: 999 of 1000 gives 99.
    return static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
}

bool PackageThread::progressCallback(uint32_t operation, uint64_t total, uint64_t done,
                                     PxaUtils::UserParameter* userParameter)
{
    if (!userParameter || !userParameter->thread)
        return true;
    auto* self = static_cast<PackageThread*>(userParameter->thread);
    bool status = true;
    if (operation == PxaUtils::EngineError) {
        emit self->engineError(userParameter, status);
    } else {
        const int percent = percentOf(total, done);
        if (percent < 0 || percent != self->m_lastEmittedPercent) {
            self->m_lastEmittedPercent = percent;
            emit self->statusUpdate(operation, percent, userParameter, done, total);
        }
    }
    return status && !self->stopRequested();
}
