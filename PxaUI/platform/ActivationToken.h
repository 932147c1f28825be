#pragma once

#include <QString>

class QWidget;

// The desktop lets a window come to the front only when the user just asked
// for it; otherwise it marks the window as wanting attention and leaves it
// behind. A start from a launcher, a file manager or a terminal carries
// proof of that request: XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID
// (with the time of the click, "..._TIME<ms>") on X11. A later start that
// hands over to the running window passes its token along, and the running
// window presents it as it comes forward, as if it had been started itself
// (on X11; see bringForward for Wayland).
namespace ActivationToken {

// The token of this start, read from the environment. Read before the
// application object exists: Qt's X11 platform takes DESKTOP_STARTUP_ID out
// of the environment as it connects.
[[nodiscard]] QString ofThisStart();

// The time of the user's action that a DESKTOP_STARTUP_ID carries (the
// number after "_TIME"); 0 when it carries none.
[[nodiscard]] unsigned long startupTime(const QString& token);

// Brings `window` forward (out of the minimised state as well) and asks the
// desktop to activate it, on X11 presenting `token` (may be empty): the time
// of the click goes with the activation request, and the later start's
// startup notification ends.
void bringForward(QWidget* window, const QString& token);

} // namespace ActivationToken
