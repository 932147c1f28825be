#include "StartOptions.h"

#include "AppConstants.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace StartOptions {
namespace {

// QGuiApplication's and QApplication's own options, with one dash or two.
constexpr std::string_view QtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "style", "stylesheet", "session", "display", "geometry", "name", "title", "visual",
    "qmljsdebugger"};
constexpr std::string_view QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The option's name without its dashes, or empty if it is not one of Qt's.
std::string_view qtOption(std::string_view word, bool& takesValue)
{
    std::string_view name = word.substr(word.starts_with("--") ? 2 : 1);
    if (const auto equals = name.find('='); equals != std::string_view::npos)
        name = name.substr(0, equals);
    takesValue = std::find(std::begin(QtOptionsWithValue), std::end(QtOptionsWithValue), name)
        != std::end(QtOptionsWithValue);
    if (takesValue || std::find(std::begin(QtFlags), std::end(QtFlags), name) != std::end(QtFlags))
        return name;
    return {};
}

bool needsDisplay(std::string_view platform)
{
    // Qt takes a list of platforms to try in turn ("wayland;xcb").
    while (true) {
        const auto end = platform.find(';');
        const std::string_view one = platform.substr(0, end);
        if (!one.empty() && one != "xcb" && !one.starts_with("wayland"))
            return false;
        if (end == std::string_view::npos)
            return true;
        platform.remove_prefix(end + 1);
    }
}

} // namespace

Parsed parse(const std::vector<std::string>& arguments)
{
    Parsed parsed;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--")
            break; // Everything after it names files.
        if (word.size() < 2 || word[0] != '-')
            continue;
        if (word == "-h" || word == "--help") {
            parsed.action = Action::Help;
            return parsed;
        }
        if (word == "--version") {
            parsed.action = Action::Version;
            return parsed;
        }
        if (lower(word) == AppConstants::AutostartSwitch)
            continue;
        bool takesValue = false;
        const std::string_view name = qtOption(word, takesValue);
        if (name.empty()) {
            parsed.action = Action::UsageError;
            parsed.badOption = word;
            return parsed;
        }
        if (!takesValue)
            continue;
        std::string value;
        if (const auto equals = word.find('='); equals != std::string::npos)
            value = word.substr(equals + 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        if (name == "platform")
            parsed.platform = value;
    }
    return parsed;
}

std::string helpText()
{
    return "Usage: parcelix [--autostart]\n"
           "       parcelix PACKAGE.pxa | KEYFILE.pxak\n"
           "       parcelix [--] FILE...\n"
           "Packs files and folders into one encrypted package that only the chosen\n"
           "recipients can open, and opens packages sent to you.\n"
           "\n"
           "  PACKAGE.pxa   open the package for decryption\n"
           "  KEYFILE.pxak  add the contact in the key file\n"
           "  FILE...       start a new package with these files and folders\n"
           "  --autostart   start hidden in the system tray\n"
           "  -h, --help    show this help and exit\n"
           "  --version     show the version and exit\n"
           "  --            take every later argument as a file name\n"
           "\n"
           "Qt's standard options, such as -platform NAME and -style NAME, are taken too.\n"
           "Exit status: 0 when the window was closed, 1 without a graphical session,\n"
           "2 for a wrong option.\n"
           "The same from a terminal: parcelix-cli --help. More in parcelix(1).\n";
}

std::string versionText()
{
    return std::string(AppConstants::ProductName) + " " + AppConstants::Version + "\n";
}

bool lacksGraphicalSession(const std::string& platformOption, const char* platformVariable, const char* display,
                           const char* waylandDisplay)
{
    const std::string platform = !platformOption.empty() ? platformOption
        : platformVariable                               ? std::string(platformVariable)
                                                         : std::string();
    const auto set = [](const char* value) { return value && *value; };
    return needsDisplay(platform) && !set(display) && !set(waylandDisplay);
}

} // namespace StartOptions
