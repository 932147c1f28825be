#include "files/FilePaths.h"

#include "core/NativePath.h"

#include <QDir>
#include <QFile>

namespace FilePaths {

QString displayText(const QString& path)
{
    QString shown = path;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown.at(i).unicode();
        if (c == 0xF05C || c == 0xF03A || c == 0xF02A || c == 0xF03F || c == 0xF022 || c == 0xF03C || c == 0xF03E
            || c == 0xF07C) {
            // The stand-ins of the characters Windows forbids in names.
            shown[i] = QChar(static_cast<char16_t>(c - 0xF000));
        } else if (QChar::isHighSurrogate(c) && i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (QChar::isSurrogate(c)) {
            shown[i] = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

QString localPath(const QString& path)
{
    const std::string native = PxaUtils::nativeFromPath(toEngine(path));
    return QFile::decodeName(QByteArray(native.data(), static_cast<qsizetype>(native.size())));
}

std::string nativeFromUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // Decoding from the still escaped form keeps raw bytes such as %E9 that are not valid UTF-8.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QStringList fromUrls(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        const std::string native = nativeFromUrl(url);
        if (!native.empty())
            paths.append(toQString(PxaUtils::pathFromNative(native)));
    }
    return paths;
}

QStringList fromLocalNames(const QStringList& names)
{
    QStringList paths;
    for (const QString& name : names) {
        const QByteArray native = QFile::encodeName(name);
        paths.append(
            toQString(PxaUtils::pathFromNative(std::string(native.constData(), static_cast<size_t>(native.size())))));
    }
    return paths;
}

bool startsWith(const std::u16string& path, const QString& prefix)
{
    const auto n = static_cast<std::size_t>(prefix.size());
    return path.size() >= n && path.compare(0, n, reinterpret_cast<const char16_t*>(prefix.utf16()), n) == 0;
}

QStringList treeParts(const QString& path)
{
    // Empty parts are kept so that a leading separator yields a first part, which becomes the root
    // "/".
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
