#pragma once

namespace PxaCli {

class Console;

// While a keyring call of the main thread has waited for more than a second
// (on a display the keyring may be showing its unlock prompt), says once on
// standard error what the command waits for; a stop signal gives the call
// up. `console` must outlive every keyring call.
void installKeyringWaitNotice(Console& console);

} // namespace PxaCli
