#pragma once

#include <string>

namespace PxaUtils {

// The per-user data home: $XDG_DATA_HOME when it is set to an absolute path,
// else ~/.local/share; no trailing slash.
[[nodiscard]] std::u16string dataHomePath();

// The program's data folder "<data home>/Parcelix/" with a trailing slash,
// where "PxaCfg.xml" and "RecipientsList.xml" live. Every call creates the
// folder (owner access only) when it is missing; the path is returned either way.
[[nodiscard]] std::u16string dataFolderPath();

// Leaves the user's data private: the folders "Parcelix", "Parcelix Keys",
// "Parcelix Certificate Store" and "Parcelix Own Certificates" of the data
// home and their sub-folders mode 0700, every file in them 0600 (only bits
// are taken away: what the user closed stays closed), without following a
// symbolic link. The program and every command of the
// command-line tool call it when they start, so data made by an older
// version, a copy or a hand is tightened too. Missing folders are not made.
void tightenDataFolder();

} // namespace PxaUtils
