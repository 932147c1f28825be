#pragma once

#include <optional>
#include <string>

class QWidget;

// The check of the data at start, before the window loads anything: the data
// folder's permissions are tightened, the contact list and the certificate
// store are repaired where they disagree (the user is told what changed),
// and data that cannot be read at all is moved aside only when the user
// says so.
namespace StartupCheck {

// False when the start must end: the data cannot be read and the user kept
// it (No, Enter and Escape), or it could not be moved aside. When the repair
// could not be saved (a data home that cannot be written), `unsavedList`
// gets the repaired contact list, for the window to load in place of the
// file for this run; otherwise it is left empty.
[[nodiscard]] bool run(QWidget* parent, std::optional<std::string>& unsavedList);

} // namespace StartupCheck
