#pragma once

#include "package/FileSet.h"

#include <QString>
#include <QStringList>

#include <string>

// Conversions and comparisons between the engine's file set (UTF-16 paths)
// and the interface's QString paths, shared by the file selection dialogs.
namespace FilePaths {

[[nodiscard]] inline QString toQString(const std::u16string& path)
{
    return QString::fromStdU16String(path);
}

[[nodiscard]] inline std::u16string toEngine(const QString& path)
{
    return path.toStdU16String();
}

// True when the first prefix.size() code units of path equal prefix, letters
// A to Z compared without case and every other code unit exactly.
[[nodiscard]] bool startsWithAsciiCaseless(const std::u16string& path, const QString& prefix);

// Splits a path at the native separator, keeping empty parts, and appends the
// separator to the first part: "/home/ann" gives "/", "home", "ann".
[[nodiscard]] QStringList treeParts(const QString& path);

[[nodiscard]] bool contains(const PxaUtils::FileSet& files, const QString& path);

} // namespace FilePaths
