// Feeds arbitrary names to the mapping between Linux file names and the
// names a package stores. The first input byte chooses:
//   0: the rest is a native path (bytes in no fixed encoding). Its UTF-16
//      form must give the same bytes back; stored without its first
//      component, a name that splits must give back exactly the native
//      components, and every name of plain components must split.
//   1: the rest is a stored name as a package may hold it (UTF-16LE, any
//      code units). A name that splits has only plain components (not
//      empty, ".", "..", no '/' or NUL), and the stored form of those
//      components splits into the same ones again.
#include "core/NativePath.h"
#include "package/ExtractionFolder.h"
#include "package/StoredName.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace PxaUtils;

namespace {

bool plain(const std::string& component)
{
    return !component.empty() && component != "." && component != ".."
        && component.find('/') == std::string::npos && component.find('\0') == std::string::npos;
}

std::vector<std::string> splitNative(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = path.find('/', start);
        parts.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

bool driveLike(const std::string& component)
{
    return component.size() == 2 && component[1] == ':'
        && ((component[0] >= 'A' && component[0] <= 'Z') || (component[0] >= 'a' && component[0] <= 'z'));
}

std::u16string storedFrom(const std::vector<std::string>& components)
{
    std::u16string name;
    for (const std::string& component : components) {
        if (!name.empty())
            name += u'\\';
        name += pathFromNative(component);
    }
    return name;
}

void checkNative(const std::string& native)
{
    const std::u16string path = pathFromNative(native);
    if (nativeFromPath(path) != native)
        std::abort();
    const size_t first = native.find('/');
    const std::string tail = first == std::string::npos ? native : native.substr(first + 1);
    std::vector<std::string> components;
    const bool split = ExtractionFolder::splitStoredName(storedName(path, PathModeDropFirst), components);
    const std::vector<std::string> expected = splitNative(tail);
    if (split && components != expected)
        std::abort();
    bool allPlain = !driveLike(expected.front());
    for (const std::string& component : expected)
        allPlain = allPlain && plain(component);
    if (allPlain != split)
        std::abort();
}

void checkStored(const std::u16string& name)
{
    std::vector<std::string> components;
    if (!ExtractionFolder::splitStoredName(name, components))
        return;
    if (components.empty())
        std::abort();
    for (const std::string& component : components)
        if (!plain(component))
            std::abort();
    std::vector<std::string> again;
    if (!ExtractionFolder::splitStoredName(storedFrom(components), again) || again != components)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0) {
        checkNative(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    } else {
        std::u16string name;
        for (size_t i = 1; i + 1 < size; i += 2)
            name += static_cast<char16_t>(data[i] | data[i + 1] << 8);
        checkStored(name);
    }
    return 0;
}
