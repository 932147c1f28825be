#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace PxaUtils {

// A 256-bit key that encrypts a private key file at rest.
using WrappingKey = std::array<uint8_t, 32>;

// Where the wrapping keys of the key containers are kept: the desktop's
// keyring on a desktop that runs one. The engine only sees this interface;
// the program and the command-line tool install the implementation they
// link. Every call returns within a few seconds, whatever the keyring does.
class KeyWrappingStore {
public:
    enum class Result {
        Ok,
        // The keyring runs, is unlocked and holds no secret for this key file.
        NotFound,
        // No keyring runs, it is locked, or it did not answer in time.
        Unavailable,
    };

    virtual ~KeyWrappingStore();

    // Stores (or replaces) the secret kept for the key file `keyFileName`.
    [[nodiscard]] virtual Result store(const std::string& keyFileName, const WrappingKey& secret) = 0;
    // Reads the secret kept for `keyFileName` into `secret`.
    [[nodiscard]] virtual Result lookup(const std::string& keyFileName, WrappingKey& secret) = 0;
    // Removes the secret kept for `keyFileName`; NotFound when there was none.
    [[nodiscard]] virtual Result remove(const std::string& keyFileName) = 0;

    // The store the process uses; none until one is installed.
    static void install(std::shared_ptr<KeyWrappingStore> store);
    [[nodiscard]] static std::shared_ptr<KeyWrappingStore> installed();

    // While one lives, the calling thread's keyring calls ask the user
    // nothing: a keyring that would show its unlock prompt counts as
    // unavailable. For what is only worth reading when the key is at hand
    // anyway (who signed a package before it is decrypted).
    class NoPromptScope {
    public:
        NoPromptScope();
        ~NoPromptScope();
        NoPromptScope(const NoPromptScope&) = delete;
        NoPromptScope& operator=(const NoPromptScope&) = delete;
    };
    // True while a NoPromptScope lives on the calling thread.
    [[nodiscard]] static bool promptsAllowed();
};

} // namespace PxaUtils
