#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A throw-away home for one UI test program: XDG_DATA_HOME, XDG_CONFIG_HOME
// and TMPDIR point into a temporary folder for the object's lifetime, so the
// program's data folder, certificate store and temporary files stay there.
class ScratchHome {
public:
    ScratchHome();
    ~ScratchHome();
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    [[nodiscard]] QString path() const { return dir.path(); }
    // A new empty folder below the scratch home.
    QString makeFolder(const QString& relative) const;
    // Writes a small file below the scratch home, creating its folders.
    QString writeFile(const QString& relative, const QByteArray& content = QByteArrayLiteral("x")) const;

private:
    QTemporaryDir dir;
    QByteArray oldData, oldConfig, oldTmp;
};
