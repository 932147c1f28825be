#include "files/ChosenItems.h"

namespace {

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool holds(const QString& item, const QString& file)
{
    if (file == item)
        return true;
    if (item == QLatin1String("/"))
        return file.startsWith(item);
    return file.startsWith(item) && file.at(item.size()) == QLatin1Char('/');
}

} // namespace

void ChosenItems::add(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QString item = withoutTrailingSlash(path);
        if (!item.isEmpty() && !m_items.contains(item))
            m_items.append(item);
    }
}

QString ChosenItems::holder(const QString& file) const
{
    QString outermost;
    for (const QString& item : m_items) {
        if (holds(item, file) && (outermost.isEmpty() || item.size() < outermost.size()))
            outermost = item;
    }
    return outermost;
}

std::map<std::u16string, std::u16string> ChosenItems::storedPaths(const PxaUtils::FileSet& files, Clash* clash) const
{
    std::map<std::u16string, std::u16string> stored;
    std::map<std::u16string, std::u16string> sources;
    for (const std::u16string& element : files) {
        const QString file = QString::fromStdU16String(element);
        const QString item = holder(file);
        // The part after the chosen item's parent folder.
        const qsizetype parentEnd = (item.isEmpty() ? file : item).lastIndexOf(QLatin1Char('/'));
        const std::u16string name = file.mid(parentEnd + 1).toStdU16String();
        const auto [present, added] = sources.emplace(name, element);
        if (!added) {
            if (clash)
                *clash = {QString::fromStdU16String(name), QString::fromStdU16String(present->second), file};
            return {};
        }
        stored.emplace(element, name);
    }
    return stored;
}
