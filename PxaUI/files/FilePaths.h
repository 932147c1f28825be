#pragma once

#include "package/FileSet.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <string>

// Conversions and comparisons between the engine's file set and the
// interface's QString paths, shared by the file selection dialogs.
//
// A file set holds Linux names in the engine's lossless form (see
// NativePath.h: bytes that are not UTF-8 as U+DC80..U+DCFF, a backslash as
// U+F05C, ':' as U+F03A and so on). toQString/toEngine carry that form unchanged, so a path that went
// into a tree item or a signal finds its file set element again; displayText
// is what a person reads; localPath is what Qt's own file functions take.
namespace FilePaths {

[[nodiscard]] inline QString toQString(const std::u16string& path)
{
    return QString::fromStdU16String(path);
}

[[nodiscard]] inline std::u16string toEngine(const QString& path)
{
    return path.toStdU16String();
}

// A path (or name) of the engine's form as shown: U+F05C as the backslash it
// stands for (U+F03A as ':', ...), each escaped byte as U+FFFD, as file
// managers show them.
[[nodiscard]] QString displayText(const QString& path);

// The path Qt's file functions and the shell take for an engine path; names
// that are not UTF-8 cannot be given to them exactly.
[[nodiscard]] QString localPath(const QString& path);

// The exact bytes of a local file URL's path, percent-escapes decoded (a file
// manager escapes bytes that are not UTF-8, which QUrl::toLocalFile loses).
// Empty for a URL that is no local file.
[[nodiscard]] std::string nativeFromUrl(const QUrl& url);

// The engine-form paths of the local files among dropped URLs, with their
// exact bytes; web addresses and other non-file items are left out.
[[nodiscard]] QStringList fromUrls(const QList<QUrl>& urls);

// The engine-form paths of names Qt decoded from the locale's encoding (the
// command line, a hand-over over the session bus).
[[nodiscard]] QStringList fromLocalNames(const QStringList& names);

// True when path begins with prefix, compared exactly (Linux names differ by case).
[[nodiscard]] bool startsWith(const std::u16string& path, const QString& prefix);

// Splits a path at the native separator, keeping empty parts, and appends the
// separator to the first part: "/home/ann" gives "/", "home", "ann".
[[nodiscard]] QStringList treeParts(const QString& path);

[[nodiscard]] bool contains(const PxaUtils::FileSet& files, const QString& path);

} // namespace FilePaths
