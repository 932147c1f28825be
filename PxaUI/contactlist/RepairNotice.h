#pragma once

class QWidget;

namespace PxaUtils {
struct RepairReport;
}

// Tells the user what the repair of the contact data did: the contacts put
// back or taken out, the certificates moved aside, the files that cannot be
// read (a warning of their own), and a repair that could not be saved. A
// repair that changed nothing says nothing.
namespace RepairNotice {

void show(QWidget* parent, const PxaUtils::RepairReport& report);

} // namespace RepairNotice
