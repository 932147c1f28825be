#pragma once

#include <QList>

class QAction;

// Which of the Package menu's actions can be used at each moment of the
// work: New, Open, Add Files, View Files, Close and Properties.
class PackageActionStates {
public:
    enum class Moment {
        // Nothing chosen yet, or after a reset.
        Start,
        // A new package was named with New: files are added to it.
        PackageNamed,
        // A package was opened: only its details and Close.
        PackageOpened,
    };

    PackageActionStates(QAction* newPackage, QAction* openPackage, QAction* addFiles, QAction* viewFiles,
                        QAction* closePackage, QAction* properties);

    void apply(Moment moment) const;

private:
    QList<QAction*> m_actions;
};
