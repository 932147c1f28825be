#pragma once

namespace PxaUtils {
class PackageEngine;
}

namespace PxaCli {

// Turns SIGINT, SIGTERM, SIGHUP and SIGQUIT into a stop request while a
// package is being made, opened or copied: the handler only records the
// signal, the work sees it at its next progress report (a few kilobytes
// later) and undoes itself, and the program then dies by that same signal
// (dieIfSignalled), so the shell sees status 128 + N and a loop around the
// command stops as it would for any other program. Outside such work the
// signals keep their default action.
class SignalStop {
public:
    SignalStop();
    ~SignalStop();
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    // The signal that asked to stop, or 0.
    [[nodiscard]] static int requested();
    // Its name ("SIGINT"), for the message.
    [[nodiscard]] static const char* requestedName();
    // Restores the default action of the signal that was caught, if any, and
    // raises it again; returns only when none was caught.
    static void dieIfSignalled();

    // While it lives, a stop signal also asks `engine` to stop at once (the
    // engine's stop request is a flag its threads check), beside the answer
    // of the next progress report.
    class Target {
    public:
        explicit Target(PxaUtils::PackageEngine& engine);
        ~Target();
        Target(const Target&) = delete;
        Target& operator=(const Target&) = delete;
    };
};

} // namespace PxaCli
