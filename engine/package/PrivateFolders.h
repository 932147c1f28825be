#pragma once

#include <string>
#include <vector>

namespace PxaUtils {

// The folders of this user that hold private keys or the program's own data:
// the key folder ("Parcelix Keys"), the certificate store and the data folder
// ("Parcelix"), all under the data home. The file collection never packs
// them. Each path is canonical (links followed); folders that do not exist
// are left out. Native (byte) paths.
[[nodiscard]] std::vector<std::string> privateFolders();

// True when `canonicalPath` is one of `folders` or lies below one of them.
[[nodiscard]] bool isInPrivateFolder(const std::string& canonicalPath, const std::vector<std::string>& folders);

} // namespace PxaUtils
