#pragma once

// Turns a terminal's echo off while a secret is typed (a passphrase, a PIN),
// and back on afterwards, also when a signal ends the program meanwhile so
// that the shell does not stay silent.

#include <csignal>
#include <iterator>

namespace PxaCli {

class EchoOff {
public:
    explicit EchoOff(int fd);
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    static constexpr int RestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction m_previous[std::size(RestoringSignals)] {};
    bool m_active = false;
};

} // namespace PxaCli
