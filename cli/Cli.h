#pragma once

#include "Command.h"
#include "Console.h"

#include <memory>
#include <string>
#include <vector>

namespace PxaCli {

// Every subcommand, in the order the overview lists them.
[[nodiscard]] std::vector<std::unique_ptr<Command>> allCommands();

// Runs one command line (the words after the program name) and returns the
// exit status. main() hands in the standard streams; tests hand in their own.
int runCli(const std::vector<std::string>& args, Console& console);

} // namespace PxaCli
