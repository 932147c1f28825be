#pragma once

#include "Console.h"

#include "package/FileSet.h"

#include <string>
#include <vector>

namespace PxaCli {

// `path` with ".pxa" appended unless the suffix of its file name (after the
// last dot), in any letter case, already is "pxa": report -> report.pxa,
// report.final -> report.final.pxa, REPORT.PXA unchanged.
[[nodiscard]] std::string packagePathFor(const std::string& path);

// The absolute, lexically normal form of `path` (no "." or ".." components,
// no trailing slash), relative paths taken from the current folder.
[[nodiscard]] std::string absolutePath(const std::string& path);

// Adds the files a path names to `files` with the engine's folder walk, as
// the window collects dropped items: a file as it is; for a folder every file
// below it, hidden ones included, following symbolic links but entering no
// folder twice; never the user's key, certificate or data folder. What is not
// a regular file inside a folder (sockets, pipes, devices, broken links) and
// a private folder met inside a chosen one are left out with a warning.
// Returns false, with the reason printed, when `path` itself does not exist,
// is no file or folder, is a private folder, or when a folder or file below
// it cannot be read.
bool collectFiles(const std::string& path, PxaUtils::FileSet& files, Console& console);

} // namespace PxaCli
