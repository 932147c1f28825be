#pragma once

#include <string>
#include <vector>

// The window program's own options, read before Qt is started: "--help" and
// "--version" answer without a display, a mistyped option is refused instead
// of being taken for a file, and a start without a graphical session ends with
// a clear message instead of Qt's abort. Qt's standard options (-platform,
// -style, ...) pass through to QApplication unchanged.
namespace StartOptions {

enum class Action { Start, Help, Version, UsageError };

struct Parsed {
    Action action = Action::Start;
    // The offending word of a usage error.
    std::string badOption;
    // The value of a "-platform" option, if one was given.
    std::string platform;
};

[[nodiscard]] Parsed parse(const std::vector<std::string>& arguments);

// The text of --help, ending with a newline.
[[nodiscard]] std::string helpText();
// "Parcelix <version>" and a newline.
[[nodiscard]] std::string versionText();

// Whether Qt would need an X or Wayland display for this platform choice (the
// "-platform" option, else QT_QPA_PLATFORM; empty means Qt's default) and
// finds neither DISPLAY nor WAYLAND_DISPLAY set.
[[nodiscard]] bool lacksGraphicalSession(const std::string& platformOption, const char* platformVariable,
                                         const char* display, const char* waylandDisplay);

inline constexpr char NoSessionMessage[] =
    "Parcelix needs a graphical session (DISPLAY or WAYLAND_DISPLAY is not set).";

} // namespace StartOptions
