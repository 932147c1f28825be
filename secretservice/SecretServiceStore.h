#pragma once

#include "crypto/KeyWrappingStore.h"

#include <chrono>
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
// store with its own main loop and is cancelled when `timeout` passes: a
// keyring that waits for a prompt nobody answers counts as unavailable.
// Without a session bus address in the environment nothing is asked at all
// (no bus is started on the fly: such a bus could not hold the user's keyring).
class SecretServiceStore final : public PxaUtils::KeyWrappingStore {
public:
    explicit SecretServiceStore(std::chrono::milliseconds timeout = DefaultTimeout);
    ~SecretServiceStore() override;
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    static constexpr std::chrono::milliseconds DefaultTimeout {5000};

    [[nodiscard]] Result store(const std::string& keyFileName, const PxaUtils::WrappingKey& secret) override;
    [[nodiscard]] Result lookup(const std::string& keyFileName, PxaUtils::WrappingKey& secret) override;
    [[nodiscard]] Result remove(const std::string& keyFileName) override;

    struct Worker;

private:
    Worker& worker();

    std::chrono::milliseconds m_timeout;
    std::once_flag m_workerStarted;
    std::unique_ptr<Worker> m_worker;
};

// Installs a SecretServiceStore as the process's KeyWrappingStore.
void installSecretServiceStore();

} // namespace PxaSecretService
