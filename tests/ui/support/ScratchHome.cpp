/*
 * Redirects three environment variables into a temporary folder and puts them back on destruction.
 * The constructor saves the old values before overwriting them, and the file helpers resolve their
 * paths against the same folder.
 */
#include "support/ScratchHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace {

void restore(const char* name, const QByteArray& value)
{
    // qgetenv gives a null array for an unset variable, so null means unset again, while a
    // variable that was set but empty is put back as empty.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

ScratchHome::ScratchHome()
    : oldData(qgetenv("XDG_DATA_HOME"))
    , oldConfig(qgetenv("XDG_CONFIG_HOME"))
    , oldTmp(qgetenv("TMPDIR"))
{
    QDir root(dir.path());
    root.mkpath(QStringLiteral("data"));
    root.mkpath(QStringLiteral("config"));
    root.mkpath(QStringLiteral("tmp"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    qputenv("TMPDIR", QFile::encodeName(root.filePath(QStringLiteral("tmp"))));
}

ScratchHome::~ScratchHome()
{
    // Runs before the member dir is destroyed, so the variables stop pointing into the folder
    // before it is removed.
    restore("XDG_DATA_HOME", oldData);
    restore("XDG_CONFIG_HOME", oldConfig);
    restore("TMPDIR", oldTmp);
}

QString ScratchHome::makeFolder(const QString& relative) const
{
    const QString full = QDir(dir.path()).filePath(relative);
    QDir().mkpath(full);
    return full;
}

QString ScratchHome::writeFile(const QString& relative, const QByteArray& content) const
{
    const QString full = QDir(dir.path()).filePath(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return full;
}
