#pragma once

// Where parcelix-cli takes a smart card's PIN from: the terminal (/dev/tty,
// echo off) or the file descriptor --pin-fd names, one line per login. Never
// from the standard input, which may carry a package, a recipients file or a
// key file.

#include <string>

namespace PxaCli {

class Console;

// Installs the command line's PIN source. `console` must outlive every login.
void installTokenPinPrompt(Console& console);

// Takes the value of --pin-fd: a descriptor number other than 0 that is open
// in this process. False with the reason in `error` otherwise.
[[nodiscard]] bool setTokenPinFd(const std::string& value, std::string& error);

} // namespace PxaCli
