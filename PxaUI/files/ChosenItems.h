#pragma once

#include "package/FileSet.h"

#include <QString>
#include <QStringList>

#include <map>
#include <string>

// The files and folders the user chose for a new package (dropped, picked in
// Add Files, handed over by a later start), in the engine's path form. Each
// file of the package is stored relative to the parent folder of the
// outermost chosen item that holds it, as tar names members after its
// arguments: a chosen file under its own name, a chosen folder with its
// contents below its name. The user's own folders above never reach the
// package.
class ChosenItems {
public:
    void add(const QStringList& paths);
    void clear() { m_items.clear(); }
    [[nodiscard]] const QStringList& items() const { return m_items; }

    // The stored path ('/'-separated) of each file of `files`; a file that no
    // chosen item holds is stored under its own name. When two files would
    // get the same stored path, the map is empty and `clash` holds that
    // path and the two files.
    struct Clash {
        QString storedPath;
        QString first;
        QString second;
    };
    [[nodiscard]] std::map<std::u16string, std::u16string> storedPaths(const PxaUtils::FileSet& files,
                                                                        Clash* clash) const;

private:
    // The outermost chosen item holding `file`; empty when none does.
    [[nodiscard]] QString holder(const QString& file) const;

    QStringList m_items;
};
