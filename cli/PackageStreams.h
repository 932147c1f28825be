#pragma once

#include "Console.h"

#include <string>

namespace PxaCli {

// A file with no name in the temporary folder (TemporaryFile::openScratch),
// open for reading and writing, mode 0600. It only ever holds a package, which is ciphertext:
// never a user's file. -1 with errno set on failure.
[[nodiscard]] int openUnnamedTemporary();

// A package named on the command line, ready for the engine, which reads a
// package more than once and so needs a file it can seek in. A regular file
// is used where it is; "-" (the standard input) or a pipe (as from
// "<(command)") is first copied into an unnamed temporary file, which the
// engine opens through /proc/self/fd.
class PackageSource {
public:
    PackageSource() = default;
    ~PackageSource();
    PackageSource(const PackageSource&) = delete;
    PackageSource& operator=(const PackageSource&) = delete;

    // False with the reason printed when the package cannot be found or read.
    bool open(const std::string& argument, Console& console);

    // The path the engine opens.
    [[nodiscard]] const std::string& path() const { return m_path; }
    // How messages name it: the path, or "the standard input".
    [[nodiscard]] const std::string& shown() const { return m_shown; }
    // Whether path() is the unnamed copy of a pipe's bytes, which no other
    // program can change while it is read twice.
    [[nodiscard]] bool isPrivateCopy() const { return m_spool >= 0; }

private:
    int m_spool = -1;
    std::string m_path;
    std::string m_shown;
};

// Copies `from` (from its start) to `out` while no stop signal arrived. False
// when a read or write failed or a signal asked to stop.
bool copyToOutput(int from, std::ostream& out);

} // namespace PxaCli
