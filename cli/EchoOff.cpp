#include "EchoOff.h"

#include <termios.h>

namespace PxaCli {

namespace {

// The terminal settings to put back should the program be interrupted while
// echo is off (Ctrl+C at the prompt).
termios savedTerminal {};
int savedTerminalFd = -1;

extern "C" void restoreTerminalAndDie(int signal)
{
    if (savedTerminalFd >= 0)
        ::tcsetattr(savedTerminalFd, TCSAFLUSH, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

EchoOff::EchoOff(int fd)
{
    if (::tcgetattr(fd, &savedTerminal) != 0)
        return;
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    savedTerminalFd = fd;
    struct sigaction action {};
    action.sa_handler = restoreTerminalAndDie;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(RestoringSignals); ++i)
        ::sigaction(RestoringSignals[i], &action, &m_previous[i]);
    m_active = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
}

EchoOff::~EchoOff()
{
    if (savedTerminalFd < 0)
        return;
    if (m_active)
        ::tcsetattr(savedTerminalFd, TCSAFLUSH, &savedTerminal);
    for (size_t i = 0; i < std::size(RestoringSignals); ++i)
        ::sigaction(RestoringSignals[i], &m_previous[i], nullptr);
    savedTerminalFd = -1;
}

} // namespace PxaCli
