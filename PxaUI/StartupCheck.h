#pragma once

class QWidget;

// The check of the data at start, before the window loads anything: the data
// folder's permissions are tightened, the contact list and the certificate
// store are repaired where they disagree (the user is told what changed),
// and data that cannot be read at all is moved aside only when the user
// says so.
namespace StartupCheck {

// False when the start must end: the data cannot be read and the user kept
// it (No, Enter and Escape), or it could not be moved aside.
[[nodiscard]] bool run(QWidget* parent);

} // namespace StartupCheck
