#include "PackageActionStates.h"

#include <QAction>

#include <array>

namespace {

// In the order of the constructor's actions, one row per moment.
constexpr std::array<std::array<bool, 6>, 3> Enabled{{
    {true, true, true, true, false, false},    // start
    {false, false, true, true, true, false},   // a package named with New
    {false, false, false, false, true, true},  // a package opened
}};

} // namespace

PackageActionStates::PackageActionStates(QAction* newPackage, QAction* openPackage, QAction* addFiles,
                                         QAction* viewFiles, QAction* closePackage, QAction* properties)
    : m_actions{newPackage, openPackage, addFiles, viewFiles, closePackage, properties}
{
}

void PackageActionStates::apply(Moment moment) const
{
    const std::array<bool, 6>& row = Enabled.at(static_cast<size_t>(moment));
    for (qsizetype i = 0; i < m_actions.size(); ++i)
        m_actions[i]->setEnabled(row[static_cast<size_t>(i)]);
}
