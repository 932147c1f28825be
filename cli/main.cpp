#include "Cli.h"
#include "FdOutputBuffer.h"
#include "SignalStop.h"
#include "SecretServiceStore.h"

#include <ostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Wrapped private keys find their secrets in the desktop keyring.
    PxaSecretService::installSecretServiceStore();
    PxaCli::FdOutputBuffer outBuffer(STDOUT_FILENO);
    PxaCli::FdOutputBuffer errBuffer(STDERR_FILENO);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    PxaCli::Console console(out, err, ::isatty(STDERR_FILENO) == 1, [&outBuffer] { return outBuffer.error(); });
    int status = PxaCli::runCli(std::vector<std::string>(argv + 1, argv + argc), console);
    status = console.finish(status);
    err.flush();
    // A command stopped by a signal ends by that signal once its work is undone.
    PxaCli::SignalStop::dieIfSignalled();
    return status;
}
