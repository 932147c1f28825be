#pragma once

#include "identity/KeyWrappingStore.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace PxaSecretService {

// The wrapping keys kept in the desktop keyring over the Secret Service
// protocol (GNOME Keyring, KWallet, KeePassXC), one item per key file with
// the attributes application "Parcelix" and key-file NAME, in the default
// collection.
//
// libsecret's synchronous calls can block for as long as an unlock prompt
// stays open, so every call runs asynchronously on a worker thread of this
// store with its own main loop and is cancelled when its time is up. Where
// nobody can see an unlock prompt (no display: an SSH session, a script) that
// is DefaultTimeout, so a keyring that waits for a prompt nobody answers
// counts as unavailable within seconds. On a display the keyring's own
// prompt may be asking the user for a password, who is given PromptTimeout
// to type it.
// Without a session bus address in the environment nothing is asked at all
// (no bus is started on the fly: such a bus could not hold the user's keyring).
class SecretServiceStore final : public PxaUtils::KeyWrappingStore {
public:
    SecretServiceStore();
    ~SecretServiceStore() override;
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    static constexpr std::chrono::milliseconds DefaultTimeout {5000};
    static constexpr std::chrono::milliseconds PromptTimeout {60000};

    // How a thread waits for a keyring call instead of blocking: the window
    // keeps painting and offers to give up while the keyring's prompt is
    // open. `finished` tells whether the call has completed; the waiter
    // returns true once it has, false when the user gave up or `limit`
    // passed (the call is then cancelled). Installed for the calling thread
    // only (an empty waiter removes it); other threads block as before.
    using Waiter = std::function<bool(const std::function<bool()>& finished, std::chrono::milliseconds limit)>;
    static void setWaiterForThisThread(Waiter waiter);

    [[nodiscard]] Result store(const std::string& keyFileName, const PxaUtils::WrappingKey& secret) override;
    [[nodiscard]] Result lookup(const std::string& keyFileName, PxaUtils::WrappingKey& secret) override;
    [[nodiscard]] Result remove(const std::string& keyFileName) override;

    struct Worker;

private:
    Worker& worker();

    std::once_flag m_workerStarted;
    std::unique_ptr<Worker> m_worker;
};

// Installs a SecretServiceStore as the process's KeyWrappingStore.
void installSecretServiceStore();

} // namespace PxaSecretService
