#include "PathRules.h"

#include "SignalStop.h"
#include "SystemReason.h"

#include "core/NativePath.h"
#include "package/FolderWalk.h"
#include "package/StoredName.h"

#include <cctype>
#include <filesystem>

namespace PxaCli {

namespace fs = std::filesystem;

std::string packagePathFor(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // Only the part after the last slash is searched for a dot, so a dot in a folder name does not
    // count: "a.pxa/report" becomes "a.pxa/report.pxa".
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = fileName.rfind('.');
    std::string suffix = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    // tolower is undefined for negative values, which a plain char holding a UTF-8 byte may be,
    // hence the cast to unsigned char.
    for (char& c : suffix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == "pxa" ? path : path + ".pxa";
}

namespace {

std::string normalText(const fs::path& path)
{
    std::string text = path.lexically_normal().string();
    // lexically_normal keeps a trailing slash ("a/b/"). The size check leaves the root "/" whole.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::string absolutePath(const std::string& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(path), ec);
    // When the current folder cannot be determined, the path is used as given and may stay
    // relative.
    if (ec)
        absolute = fs::path(path);
    return normalText(absolute);
}

std::string absolutePathFrom(const std::string& base, const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return normalText(fs::path(path));
    return normalText(fs::path(base) / path);
}

// After normalization ".." can stand only at the front of a relative path, so cutting behind the
// last one leaves a plain name. "../a/../../x/" becomes "../../x/"; cut moves to 3, then to 6, and
// the remaining "x/" loses its slash to give "x".
std::string storedPathOf(const std::string& argument, bool& stripped)
{
    stripped = false;
    std::string text = fs::path(argument).lexically_normal().string();
    size_t start = 0;
    while (start < text.size() && text[start] == '/')
        ++start;
    text.erase(0, start);
    // Everything up to the last ".." component.
    size_t from = 0;
    size_t cut = 0;
    while (from <= text.size()) {
        size_t end = text.find('/', from);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(from, end - from, "..") == 0) {
            cut = end == text.size() ? end : end + 1;
            stripped = true;
        }
        from = end + 1;
    }
    text.erase(0, cut);
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    // A "." names the base folder itself; with an empty name, the files below it are stored by
    // their inner path alone.
    if (text == ".")
        text.clear();
    return text;
}

std::u16string PackedFiles::storedPath(const std::u16string& file) const
{
    std::u16string stored;
    return PxaUtils::chosenStoredPath(storedPaths, file, stored) ? stored : std::u16string();
}

bool collectFiles(const std::string& argument, const std::string& base, bool ignoreFailedRead, PackedFiles& packed,
    Console& console)
{
    using PxaUtils::WalkIssue;
    const std::string chosen = absolutePathFrom(base, argument);
    bool stripped = false;
    const std::u16string storedBase = PxaUtils::pathFromNative(storedPathOf(argument, stripped));
    const std::u16string chosenPath = PxaUtils::pathFromNative(chosen);
    bool failed = false;
    // The argument's entry names the files below it, unless an earlier
    // argument's entry already covers them.
    std::u16string covered;
    if (!PxaUtils::chosenStoredPath(packed.storedPaths, chosenPath, covered))
        packed.storedPaths.emplace(chosenPath, storedBase);

    auto onFile = [&](const std::u16string& file) {
        // A stop signal ends a long walk too.
        if (SignalStop::requested() != 0) {
            failed = true;
            return false;
        }
        // Below a chosen folder the path inside it follows the stored base;
        // a chosen file is stored as the base itself.
        std::u16string stored = storedBase;
        if (file.size() > chosenPath.size()) {
            const std::u16string inside = file.substr(chosenPath == u"/" ? 1 : chosenPath.size() + 1);
            stored = stored.empty() ? inside : stored + u"/" + inside;
        }
        if (stored.empty()) {
            console.fail("'" + printable(argument) + "' gives no name to store the file under");
            failed = true;
            return false;
        }
        // A file met again (below two arguments) counts once, under its first name.
        if (!packed.files.insert(file))
            return true;
        std::u16string named;
        if (!PxaUtils::chosenStoredPath(packed.storedPaths, file, named) || named != stored)
            packed.storedPaths.emplace(file, stored);
        if (!packed.storedHashes.insert(std::hash<std::u16string>()(stored)).second) {
            // The same hash: another file of this name, or (rarely) another name.
            for (const std::u16string& other : packed.files) {
                if (other == file || packed.storedPath(other) != stored)
                    continue;
                console.fail("two files would be stored as '" + printable(PxaUtils::nativeFromPath(stored)) + "': '"
                        + printable(PxaUtils::nativeFromPath(other)) + "' and '"
                        + printable(PxaUtils::nativeFromPath(file)) + "'",
                    "pack them from different folders, or give one of them with -C");
                failed = true;
                return false;
            }
        }
        return true;
    };

    auto onIssue = [&](const PxaUtils::WalkReport& report) {
        const std::string where = "'" + printable(report.path == chosen ? argument : report.path) + "'";
        const std::string reason = report.error != 0 ? ": " + reasonFromErrno(report.error) : std::string();
        switch (report.issue) {
        case WalkIssue::Missing:
            console.fail("cannot find " + where + reason);
            break;
        case WalkIssue::Unreadable: {
            const std::string message = "cannot read " + std::string(report.folder ? "the folder " : "")
                + printable(report.path) + reason;
            if (ignoreFailedRead) {
                console.warn(message + "; left out");
                return true;
            }
            console.fail(message, "--ignore-failed-read leaves out what cannot be read");
            break;
        }
        case WalkIssue::PrivateRefused:
            console.fail("refusing to pack " + where + ": it holds your private keys or the program's own data");
            break;
        case WalkIssue::NotRegular:
            if (report.path == chosen) {
                console.fail(where + " is neither a file nor a folder",
                    "files to pack are never read from the standard input or a pipe");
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
    };

    PxaUtils::FolderWalk walk(onFile, onIssue);
    walk.setCheckReadable(true);
    walk.walk(chosen);
    return !failed;
}

} // namespace PxaCli
