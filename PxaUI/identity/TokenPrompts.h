#pragma once

#include <QString>

#include <functional>
#include <string>

// The window's side of a key on a smart card or token: the PIN dialog, the
// note "Enter your PIN on the reader." while a reader with its own PIN pad
// takes the PIN, and the box that waits for an absent token (checking once a
// second) until it is inserted or the user cancels. The engine asks from the
// thread it works on; each question is put to the user on the window's
// thread, which the asking thread waits for.
namespace TokenPrompts {

// Installs them as the engine's PIN source. Call once, after the
// application object exists.
void install();

// The waiting box on the window's thread: true once `present()` says the
// token is there, false when the user pressed Cancel. `present` is asked
// once a second.
bool waitForToken(const QString& label, const std::function<bool()>& present);

// Interval between two looks for the token.
constexpr int CheckIntervalMs = 1000;

} // namespace TokenPrompts
