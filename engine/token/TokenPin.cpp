#include "token/TokenPin.h"

#include <openssl/crypto.h>

#include <mutex>

namespace PxaUtils {

namespace {

std::mutex& sourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<TokenPinSource>& sourceSlot()
{
    static std::shared_ptr<TokenPinSource> source;
    return source;
}

} // namespace

TokenPin::TokenPin()
{
    m_text.reserve(MaxLength);
}

TokenPin::~TokenPin()
{
    clear();
}

bool TokenPin::append(char c)
{
    if (m_text.size() >= MaxLength)
        return false;
    m_text.push_back(c);
    return true;
}

void TokenPin::clear()
{
    OPENSSL_cleanse(m_text.data(), m_text.size());
    m_text.clear();
}

TokenPinSource::~TokenPinSource() = default;

void TokenPinSource::pinPadStarted(const std::string&) { }

void TokenPinSource::pinPadFinished() { }

bool TokenPinSource::waitForToken(const std::string&, const std::function<bool()>&)
{
    return false;
}

void TokenPinSource::install(std::shared_ptr<TokenPinSource> source)
{
    std::lock_guard lock(sourceMutex());
    sourceSlot() = std::move(source);
}

std::shared_ptr<TokenPinSource> TokenPinSource::installed()
{
    std::lock_guard lock(sourceMutex());
    return sourceSlot();
}

} // namespace PxaUtils
