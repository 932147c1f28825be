#pragma once

// One operation's use of a private key that needs a login (a key on a smart
// card or token). Within a scope, the first load of such a key logs in; every
// later load of the same key on the same thread, until the scope ends, gets
// that key again, or the same failure, without asking for the PIN once more.
// So one opening asks once, whatever RecipientInfos it tries and however
// often it looks at the envelope, and the login ends with the operation.

#include "core/ErrorInfo.h"
#include "core/Result.h"
#include "identity/PrivateKey.h"

#include <map>
#include <optional>
#include <string>

namespace PxaUtils {

class KeyUseScope {
public:
    // Opens a scope on this thread; one already open stays the one used.
    KeyUseScope();
    ~KeyUseScope();
    KeyUseScope(const KeyUseScope&) = delete;
    KeyUseScope& operator=(const KeyUseScope&) = delete;

    // The outcome remembered for the key named `keyName` in the open scope
    // (the key, or why it could not be had); none when nothing was.
    [[nodiscard]] static std::optional<Result<PrivateKey>> recall(const std::string& keyName);
    // Remembers the outcome of loading `keyName` (a key, or none and
    // `error`) in the open scope; nothing without one.
    static void remember(const std::string& keyName, EVP_PKEY* key, const ErrorInfo& error);

private:
    struct Outcome {
        PrivateKey key;
        ErrorInfo error;
    };
    std::map<std::string, Outcome> m_outcomes;
    bool m_owner = false;
};

} // namespace PxaUtils
