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

// Leaves the data folder private: the folder and its sub-folders mode 0700,
// every file in it 0600. The program and the command-line tool call it when
// they start, so a folder made by an older version is tightened too.
void tightenDataFolder();

} // namespace PxaUtils
