#include "PathRules.h"

#include "package/FolderWalk.h"

#include <cctype>
#include <cstring>
#include <filesystem>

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

bool collectFiles(const std::string& path, PxaUtils::FileSet& files, Console& console)
{
    using PxaUtils::WalkIssue;
    const std::string absolute = absolutePath(path);
    bool failed = false;
    PxaUtils::FolderWalk walk([&](const std::u16string& file) { return files.insert(file), true; },
        [&](const PxaUtils::WalkReport& report) {
            const std::string where = "'" + printable(report.path == absolute ? path : report.path) + "'";
            const std::string reason = report.error != 0 ? std::string(": ") + std::strerror(report.error) : std::string();
            switch (report.issue) {
            case WalkIssue::Missing:
                console.fail("cannot find " + where);
                break;
            case WalkIssue::Unreadable:
                console.fail("cannot read " + where + reason);
                break;
            case WalkIssue::PrivateRefused:
                console.fail("refusing to pack " + where + ": it holds your private keys or the program's own data");
                break;
            case WalkIssue::NotRegular:
                if (report.path == absolute) {
                    console.fail(where + " is neither a file nor a folder");
                    break;
                }
                console.warn("left out " + where + ": not a regular file");
                return true;
            case WalkIssue::BrokenLink:
                console.warn("left out " + where + ": it cannot be read (a broken link?)");
                return true;
            case WalkIssue::PrivateSkipped:
                console.warn("left out " + where + ": it holds your private keys or the program's own data");
                return true;
            }
            failed = true;
            return false;
        });
    walk.setCheckReadable(true);
    walk.walk(absolute);
    return !failed;
}

} // namespace PxaCli
