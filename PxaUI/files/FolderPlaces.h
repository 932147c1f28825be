#pragma once

#include <QList>
#include <QString>

// The places the Add Files dialog offers beside its tree: the home folder
// first, then the volumes the user mounted (a USB stick, a second disk, a
// network share), never the system's own mounts (the root, /boot, /proc,
// the runtime folders, snaps), which hold nothing a user packs.
namespace FolderPlaces {

struct Place {
    QString label;
    QString path;

    friend bool operator==(const Place&, const Place&) = default;
};

// A mounted file system as the system lists it.
struct Mount {
    QString rootPath;
    QString displayName;
    bool ready = true;
};

// The places for `home` and `mounts`: Home, then each ready mount whose
// folder lies below /media, /run/media or /mnt (where the desktop and the
// user mount volumes) or below the home folder, in the order given, labelled
// with its name (the folder's name where it has none).
[[nodiscard]] QList<Place> from(const QString& home, const QList<Mount>& mounts);

// The places of this computer now.
[[nodiscard]] QList<Place> current();

} // namespace FolderPlaces
