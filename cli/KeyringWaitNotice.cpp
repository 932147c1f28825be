/*
 * Installs a polling waiter for keyring calls that ends on completion, time limit or stop signal.
 */
#include "KeyringWaitNotice.h"

#include "Console.h"
#include "SignalStop.h"

#include "SecretServiceStore.h"

#include <chrono>
#include <thread>

namespace PxaCli {

void installKeyringWaitNotice(Console& console)
{
    using namespace std::chrono_literals;
    PxaSecretService::SecretServiceStore::setWaiterForThisThread(
        [&console](const std::function<bool()>& finished, std::chrono::milliseconds limit) {
            const auto start = std::chrono::steady_clock::now();
            bool told = false;
            // Completion is tested first, so a call that finishes just as the limit passes still
            // counts as done. Polling every 20 ms bounds how late a stop signal is noticed; the
            // steady clock keeps wall-clock changes out of the limit.
            while (!finished()) {
                const auto waited = std::chrono::steady_clock::now() - start;
                if (waited >= limit || SignalStop::requested())
                    return false;
                if (!told && waited >= 1s) {
                    console.waiting("waiting for the desktop keyring; if it asks for your password, enter it there");
                    told = true;
                }
                std::this_thread::sleep_for(20ms);
            }
            return true;
        });
}

} // namespace PxaCli
