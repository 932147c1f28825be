#pragma once

#include <QString>

// Starting the program at login: an XDG autostart entry
// $XDG_CONFIG_HOME/autostart/Parcelix.desktop that runs the program with
// "--autostart".
namespace Autostart {

// Where the entry lives.
QString entryPath();

// Quotes one argument of an Exec line as the Desktop Entry specification
// requires, then escapes it as a string value, so that any path (spaces,
// quotes, dollar signs, backslashes, percent signs) starts exactly that program.
QString quoteExecArgument(const QString& argument);

// Escapes a string value of a desktop entry (backslash, line breaks, tabs,
// a leading blank).
QString escapeStringValue(const QString& value);

// Seconds the desktop waits after login before it starts the program.
constexpr int StartDelaySeconds = 5;

// The entry's contents for the given executable.
QString entryText(const QString& executablePath);

// Writes (replacing) or removes the entry. Returns false when that failed;
// callers treat a failure as silent.
bool setRunAtLogin(bool on, const QString& executablePath);

} // namespace Autostart
