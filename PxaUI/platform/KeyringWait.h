#pragma once

#include <chrono>
#include <functional>

// Waiting for the desktop keyring without freezing the window. A keyring
// call may show the keyring's unlock prompt and then take as long as the
// user needs to type a password; meanwhile the window keeps painting and
// answering the desktop. After a moment a small box says what is awaited
// and offers Cancel, which gives the call up.
namespace KeyringWait {

// Installs wait() as the way keyring calls made on the calling thread (the
// window's) wait. Call once, after the application object exists.
void install();

// Runs the window's events until `finished()` is true (returns true), or
// until the user pressed Cancel or `limit` passed (returns false). Input to
// the window is held back until the box shows, and then goes to the box
// alone, so nothing else starts while a keyring call runs.
bool wait(const std::function<bool()>& finished, std::chrono::milliseconds limit);

// Delay before the box shows: most keyring calls end well before it.
constexpr std::chrono::milliseconds BoxDelay {600};

} // namespace KeyringWait
