#pragma once

#include "Console.h"

#include "package/FileSet.h"

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace PxaCli {

// `path` with ".pxa" appended unless the suffix of its file name (after the
// last dot), in any letter case, already is "pxa": report -> report.pxa,
// report.final -> report.final.pxa, REPORT.PXA unchanged.
[[nodiscard]] std::string packagePathFor(const std::string& path);

// The absolute, lexically normal form of `path` (no "." or ".." components,
// no trailing slash), relative paths taken from the current folder.
[[nodiscard]] std::string absolutePath(const std::string& path);

// The absolute form of `path` taken from `base` (an absolute folder) when it
// is relative.
[[nodiscard]] std::string absolutePathFrom(const std::string& base, const std::string& path);

// The name a command-line argument is stored under, as tar names members: the
// argument as given, lexically normal, without leading '/' and without
// everything up to its last ".." component ("../x" -> "x", "/etc/x" ->
// "etc/x", "." -> ""). `stripped` tells whether a ".." prefix went.
[[nodiscard]] std::string storedPathOf(const std::string& argument, bool& stripped);

// The files of a new package and the relative paths they are stored under.
struct PackedFiles {
    PxaUtils::FileSet files;
    // What the engine's setStoredPaths takes: one entry per chosen argument
    // (a folder's entry names everything below it), and one per file only
    // where that does not give the file's name (a file met again under
    // another argument keeps the name of the first).
    std::map<std::u16string, std::u16string> storedPaths;
    // Hashes of the stored paths given so far, to find two files of one name
    // without keeping every name twice; not needed once collection is done.
    std::unordered_set<size_t> storedHashes;

    // The stored path ('/'-separated) of a collected file.
    [[nodiscard]] std::u16string storedPath(const std::u16string& file) const;
};

// Adds the files a command-line argument names with the engine's folder
// walk, as the window collects dropped items: a file as it is; for a folder
// every file below it, hidden ones included, following symbolic links but
// entering no folder twice; never the user's key, certificate or data folder.
// Relative arguments are taken from `base`; each file is stored under
// storedPathOf(argument) and, below a folder, its path inside it. What is not
// a regular file inside a folder (sockets, pipes, devices, broken links) and a
// private folder met inside a chosen one are left out with a warning. A folder
// or file that cannot be read stops the collection unless `ignoreFailedRead`,
// which leaves it out with a warning. Two different files that would get the
// same stored name are refused. Returns false, with the reason printed, on
// failure.
bool collectFiles(const std::string& argument, const std::string& base, bool ignoreFailedRead, PackedFiles& packed,
    Console& console);

} // namespace PxaCli
