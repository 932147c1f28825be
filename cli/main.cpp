#include "Cli.h"
#include "FdOutputBuffer.h"
#include "KeyringWaitNotice.h"
#include "SignalStop.h"
#include "SecretServiceStore.h"
#include "TokenPinPrompt.h"

#include <ostream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Commands hold private keys in memory (decrypt, init, backup, restore):
    // no core dump may write one to disk, and no other process of the user
    // may read this one's memory.
    const rlimit none {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Wrapped private keys find their secrets in the desktop keyring.
    PxaSecretService::installSecretServiceStore();
    PxaCli::FdOutputBuffer outBuffer(STDOUT_FILENO);
    PxaCli::FdOutputBuffer errBuffer(STDERR_FILENO);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    PxaCli::Console console(out, err, ::isatty(STDERR_FILENO) == 1, [&outBuffer] { return outBuffer.error(); });
    PxaCli::installKeyringWaitNotice(console);
    // A key on a smart card or token asks for its PIN on the terminal.
    PxaCli::installTokenPinPrompt(console);
    int status = PxaCli::runCli(std::vector<std::string>(argv + 1, argv + argc), console);
    status = console.finish(status);
    err.flush();
    // A command stopped by a signal ends by that signal once its work is undone.
    PxaCli::SignalStop::dieIfSignalled();
    return status;
}
