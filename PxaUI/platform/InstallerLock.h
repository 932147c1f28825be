#pragma once

#include <QString>

// Lock files that tell the installer the program runs: one in the user's
// runtime folder and one in /tmp, both named after the installer lock name
// and held with a shared lock until the process ends. The program itself
// never tests them: a second instance runs as well.
namespace InstallerLock {

// Opens (creating when missing, never truncating, never following a
// symbolic link, never waiting) `folder`/`name` and takes a shared lock on it
// for the life of the process; anything but a regular file is left alone.
// False when that failed: the program then runs without this lock.
bool holdIn(const QString& folder, const QString& name);

// Both locks: $XDG_RUNTIME_DIR (when set) and /tmp. Returns how many are held.
int holdLocalAndGlobal(const QString& name);

} // namespace InstallerLock
