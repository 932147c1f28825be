#include "PathRules.h"

#include "core/Utf.h"

#include <cctype>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace PxaCli {

namespace fs = std::filesystem;

std::string packagePathFor(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = fileName.rfind('.');
    std::string suffix = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    for (char& c : suffix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == "pxa" ? path : path + ".pxa";
}

std::string absolutePath(const std::string& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(path), ec);
    if (ec)
        absolute = fs::path(path);
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

namespace {

struct Walk {
    PxaUtils::FileSet& files;
    Console& console;
    std::set<std::string> entered; // canonical paths of the folders walked
};

void walkFolder(const std::string& folder, Walk& walk)
{
    std::error_code ec;
    const fs::path canonical = fs::canonical(folder, ec);
    if (ec || !walk.entered.insert(canonical.string()).second)
        return;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        walk.console.warn("cannot read the folder '" + printable(folder) + "': " + ec.message());
        return;
    }
    const std::string prefix = folder == "/" ? std::string() : folder;
    const fs::directory_iterator end;
    while (it != end) {
        const std::string entry = prefix + "/" + it->path().filename().string();
        struct stat st {};
        if (::stat(entry.c_str(), &st) != 0) {
            walk.console.warn("left out '" + printable(entry) + "': it cannot be read (a broken link?)");
        } else if (S_ISDIR(st.st_mode)) {
            walkFolder(entry, walk);
        } else if (S_ISREG(st.st_mode)) {
            walk.files.insert(PxaUtils::fromUtf8(entry));
        } else {
            walk.console.warn("left out '" + printable(entry) + "': not a regular file");
        }
        it.increment(ec);
        if (ec) {
            walk.console.warn("cannot read all of the folder '" + printable(folder) + "': " + ec.message());
            break;
        }
    }
}

} // namespace

bool collectFiles(const std::string& path, PxaUtils::FileSet& files, Console& console)
{
    const std::string absolute = absolutePath(path);
    struct stat st {};
    if (::stat(absolute.c_str(), &st) != 0) {
        console.fail("cannot find '" + printable(path) + "'");
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        files.insert(PxaUtils::fromUtf8(absolute));
        return true;
    }
    if (!S_ISDIR(st.st_mode)) {
        console.fail("'" + printable(path) + "' is neither a file nor a folder");
        return false;
    }
    Walk walk { files, console, {} };
    walkFolder(absolute, walk);
    return true;
}

} // namespace PxaCli
