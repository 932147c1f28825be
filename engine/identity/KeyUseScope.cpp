#include "identity/KeyUseScope.h"

#include <openssl/evp.h>

namespace PxaUtils {

namespace {

thread_local KeyUseScope* openScope = nullptr;

} // namespace

KeyUseScope::KeyUseScope()
{
    if (!openScope) {
        openScope = this;
        m_owner = true;
    }
}

KeyUseScope::~KeyUseScope()
{
    if (m_owner)
        openScope = nullptr;
}

std::optional<Result<PrivateKey>> KeyUseScope::recall(const std::string& keyName)
{
    if (!openScope)
        return std::nullopt;
    const auto found = openScope->m_outcomes.find(keyName);
    if (found == openScope->m_outcomes.end())
        return std::nullopt;
    if (found->second.key && EVP_PKEY_up_ref(found->second.key.get()) == 1)
        return Result<PrivateKey>(PrivateKey(found->second.key.get()));
    return Result<PrivateKey>(found->second.error);
}

void KeyUseScope::remember(const std::string& keyName, EVP_PKEY* key, const ErrorInfo& error)
{
    if (!openScope)
        return;
    Outcome outcome;
    if (key && EVP_PKEY_up_ref(key) == 1)
        outcome.key.reset(key);
    outcome.error = error;
    openScope->m_outcomes[keyName] = std::move(outcome);
}

} // namespace PxaUtils
