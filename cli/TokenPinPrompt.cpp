#include "TokenPinPrompt.h"

#include "Console.h"
#include "EchoOff.h"

#include "core/Utf.h"
#include "token/TokenPin.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace PxaCli {

namespace {

using PxaUtils::TokenPin;
using PxaUtils::TokenPinRequest;
using PxaUtils::TokenPinSource;

int pinFd = -1;

// Reads one line into `pin` byte by byte (nothing after it is taken); false
// at the end of the input before any byte, on a read error or for a line
// longer than TokenPin::MaxLength.
bool readPinLine(int fd, TokenPin& pin)
{
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return any;
        any = true;
        if (c == '\n')
            return true;
        if (c == '\r')
            continue;
        if (!pin.append(c))
            return false;
    }
}

class CliPinSource : public TokenPinSource {
public:
    explicit CliPinSource(Console& console)
        : m_console(console)
    {
    }

    Result pin(const TokenPinRequest& request, TokenPin& pin) override
    {
        pin.clear();
        if (pinFd >= 0) {
            if (readPinLine(pinFd, pin) && !pin.empty())
                return Result::Given;
            pin.clear();
            m_console.warn("no PIN could be read from file descriptor " + std::to_string(pinFd));
            return Result::Unavailable;
        }
        const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty < 0) {
            m_console.warn("the PIN cannot be asked for without a terminal: give it with --pin-fd N");
            return Result::Unavailable;
        }
        std::string prompt = "PIN of '" + printable(PxaUtils::fromUtf8(request.label)) + "'";
        if (request.finalTry)
            prompt += " (only one try is left)";
        else if (request.fewTriesLeft)
            prompt += " (few tries are left)";
        prompt += ": ";
        (void)!::write(tty, prompt.data(), prompt.size());
        bool read = false;
        {
            const EchoOff echoOff(tty);
            read = readPinLine(tty, pin);
        }
        ::close(tty);
        if (!read || pin.empty()) {
            pin.clear();
            return Result::Cancelled;
        }
        return Result::Given;
    }

    void pinPadStarted(const std::string&) override
    {
        m_console.err() << "Enter your PIN on the reader.\n" << std::flush;
    }

private:
    Console& m_console;
};

} // namespace

void installTokenPinPrompt(Console& console)
{
    TokenPinSource::install(std::make_shared<CliPinSource>(console));
}

bool setTokenPinFd(const std::string& value, std::string& error)
{
    int fd = -1;
    const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), fd);
    if (failed != std::errc() || end != value.data() + value.size() || fd < 0) {
        error = "--pin-fd takes a file descriptor number, not '" + value + "'";
        return false;
    }
    if (fd == STDIN_FILENO) {
        error = "the PIN is never read from the standard input: give another descriptor to --pin-fd";
        return false;
    }
    if (::fcntl(fd, F_GETFD) < 0) {
        error = "file descriptor " + value + " of --pin-fd is not open";
        return false;
    }
    pinFd = fd;
    return true;
}

} // namespace PxaCli
