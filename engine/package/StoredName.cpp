#include "package/StoredName.h"

#include <algorithm>

namespace PxaUtils {

std::u16string storedName(const std::u16string& sourcePath, uint32_t mode)
{
    std::u16string name = sourcePath;
    if (mode & PathModeDropFirst) {
        const size_t first = sourcePath.find(u'/');
        if (first != std::u16string::npos)
            name = sourcePath.substr(first + 1);
    } else if (mode & PathModeFileName) {
        const size_t last = sourcePath.rfind(u'/');
        // A path ending in '/' leaves an empty name here.
        if (last != std::u16string::npos)
            name = sourcePath.substr(last + 1);
    }
    // The package format separates folders with backslashes.
    std::replace(name.begin(), name.end(), u'/', u'\\');
    return name;
}

bool chosenStoredPath(const std::map<std::u16string, std::u16string>& chosen, const std::u16string& sourcePath,
    std::u16string& stored)
{
    if (chosen.empty())
        return false;
    const auto exact = chosen.find(sourcePath);
    if (exact != chosen.end()) {
        stored = exact->second;
        return true;
    }
    // The folders of the path, deepest first; "/" is the root's own name.
    for (size_t slash = sourcePath.rfind(u'/'); slash != std::u16string::npos;
         slash = slash == 0 ? std::u16string::npos : sourcePath.rfind(u'/', slash - 1)) {
        const auto folder = chosen.find(slash == 0 ? std::u16string(1, u'/') : sourcePath.substr(0, slash));
        if (folder == chosen.end())
            continue;
        const std::u16string_view rest = std::u16string_view(sourcePath).substr(slash + 1);
        stored = folder->second.empty() ? std::u16string(rest) : folder->second + u'/' + std::u16string(rest);
        return true;
    }
    return false;
}

} // namespace PxaUtils
