#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace PxaUtils {

// Path modes, bits that may be combined; only these two are examined.
enum PathMode : uint32_t {
    PathModeWhole = 0,     // the whole path
    PathModeFileName = 1,  // the file name alone
    PathModeDropFirst = 2, // the path without its first component
};

// The name under which a file with the native ('/'-separated) source path is
// stored in a package, in the package's backslash form:
// - PathModeDropFirst set: the text after the first '/' (for an absolute path,
//   everything below the root: /home/ann/report.doc gives home\ann\report.doc);
// - else PathModeFileName set: the text after the last '/';
// - neither: the whole path.
// A path without any '/' is returned unchanged in every mode.
// File set paths come from pathFromNative, where a backslash inside a Linux
// name is already U+F05C, so it never reads as a folder separator here.
[[nodiscard]] std::u16string storedName(const std::u16string& sourcePath, uint32_t mode);

// The relative path ('/'-separated) a caller chose for `sourcePath` in
// `chosen` (source path -> relative path): the entry of the path itself, else
// the entry of its deepest folder that has one followed by the rest of the
// path below that folder, so that one entry names everything below a chosen
// folder. False when no entry applies.
[[nodiscard]] bool chosenStoredPath(const std::map<std::u16string, std::u16string>& chosen,
    const std::u16string& sourcePath, std::u16string& stored);

} // namespace PxaUtils
