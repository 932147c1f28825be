#include "SignalStop.h"

#include "package/PackageEngine.h"

#include <atomic>
#include <csignal>
#include <iterator>
#include <sys/resource.h>

namespace PxaCli {

namespace {

constexpr int StopSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };

volatile std::sig_atomic_t caughtSignal = 0;
std::atomic<PxaUtils::PackageEngine*> stopTarget { nullptr };
static_assert(std::atomic<PxaUtils::PackageEngine*>::is_always_lock_free);
struct sigaction previous[std::size(StopSignals)] {};
int activeGuards = 0;

extern "C" void onStopSignal(int signo)
{
    if (caughtSignal == 0)
        caughtSignal = signo;
    if (PxaUtils::PackageEngine* engine = stopTarget.load())
        engine->requestStop();
}

} // namespace

SignalStop::SignalStop()
{
    if (activeGuards++ > 0)
        return;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    // No SA_RESTART: a blocking read of a pipe returns with EINTR, so the
    // loop around it sees the request at once.
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(StopSignals); ++i) {
        ::sigaction(StopSignals[i], &action, &previous[i]);
        // A signal the caller ignores (nohup, a background job of a
        // script) stays ignored.
        if (previous[i].sa_handler == SIG_IGN)
            ::sigaction(StopSignals[i], &previous[i], nullptr);
    }
}

SignalStop::~SignalStop()
{
    if (--activeGuards > 0)
        return;
    for (size_t i = 0; i < std::size(StopSignals); ++i)
        ::sigaction(StopSignals[i], &previous[i], nullptr);
}

SignalStop::Target::Target(PxaUtils::PackageEngine& engine)
{
    stopTarget.store(&engine);
    if (caughtSignal != 0)
        engine.requestStop();
}

SignalStop::Target::~Target()
{
    stopTarget.store(nullptr);
}

int SignalStop::requested()
{
    return caughtSignal;
}

const char* SignalStop::requestedName()
{
    switch (caughtSignal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "a signal";
    }
}

void SignalStop::dieIfSignalled()
{
    const int signo = caughtSignal;
    if (signo == 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signo, &action, nullptr);
    if (signo == SIGQUIT) {
        // Its default action writes a core file, which could hold key
        // material of the operation: keep the status, not the memory.
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
            limit.rlim_cur = 0;
            ::setrlimit(RLIMIT_CORE, &limit);
        }
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signo);
}

} // namespace PxaCli
