#include "files/FilePaths.h"

#include <QDir>

namespace FilePaths {

namespace {

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

} // namespace

bool startsWithAsciiCaseless(const std::u16string& path, const QString& prefix)
{
    const auto n = static_cast<std::size_t>(prefix.size());
    if (path.size() < n)
        return false;
    const char16_t* p = reinterpret_cast<const char16_t*>(prefix.utf16());
    for (std::size_t i = 0; i < n; ++i) {
        if (asciiLower(path[i]) != asciiLower(p[i]))
            return false;
    }
    return true;
}

QStringList treeParts(const QString& path)
{
    QStringList parts = path.split(QDir::separator(), Qt::KeepEmptyParts);
    if (!parts.isEmpty() && path.contains(QDir::separator()))
        parts.first().append(QDir::separator());
    return parts;
}

bool contains(const PxaUtils::FileSet& files, const QString& path)
{
    return files.contains(toEngine(path));
}

} // namespace FilePaths
