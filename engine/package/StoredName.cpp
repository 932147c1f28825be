/*
 * Cuts a native source path down as the mode asks, and only then turns every slash into a
 * backslash, so the searches still find '/'.
 */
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

} // namespace PxaUtils
