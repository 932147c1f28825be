#include "package/PrivateFolders.h"

#include "contacts/DataFolder.h"
#include "core/NativePath.h"
#include "certstore/CertStore.h"
#include "identity/KeyContainer.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace PxaUtils {

namespace {

std::string canonical(const std::string& path)
{
    if (path.empty())
        return {};
    // realpath allocates with malloc, hence the free deleter; its null for a missing folder
    // becomes an empty string, which privateFolders() drops.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

} // namespace

std::vector<std::string> privateFolders()
{
    const std::u16string dataHome = dataHomePath();
    const std::u16string candidates[] = {
        KeyContainer::folderPath(),
        CertStore::storeFolderPath(),
        dataHome.empty() ? std::u16string() : dataHome + u"/Parcelix",
    };
    std::vector<std::string> folders;
    for (const std::u16string& candidate : candidates) {
        std::string resolved = canonical(nativeFromPath(candidate));
        if (!resolved.empty())
            folders.push_back(std::move(resolved));
    }
    return folders;
}

bool isInPrivateFolder(const std::string& canonicalPath, const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        if (canonicalPath.compare(0, folder.size(), folder) != 0)
            continue;
        // A matching prefix must also end at a path boundary: folder /a/keys covers /a/keys/x but
        // not /a/keys2. The root already ends in a slash, so it is a case of its own.
        if (canonicalPath.size() == folder.size() || canonicalPath[folder.size()] == '/' || folder == "/")
            return true;
    }
    return false;
}

} // namespace PxaUtils
