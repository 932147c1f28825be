#pragma once

// Reading a key file named on the command line, where "-" is the standard
// input, so that `export NAME - | import -` carries a key through a pipe.

#include "Console.h"

#include "certstore/CertRef.h"

#include <string>

namespace PxaCli {

// The certificate of the key file `argument` (a path, or "-"). None with the
// reason printed when there is no such file, it cannot be read, or it holds
// no certificate; `status` is then the command's exit status.
[[nodiscard]] PxaUtils::CertRef readKeyFileArgument(const std::string& argument, Console& console, int& status);

// How messages name the key file: 'PATH', or the standard input.
[[nodiscard]] std::string keyFileShown(const std::string& argument);

} // namespace PxaCli
