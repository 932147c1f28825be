/*
 * Copies raw key and IV bytes in, and wipes both on destruction.
 */
#include "crypto/SessionKey.h"

#include <cstring>
#include <openssl/crypto.h>

namespace PxaUtils {

SessionKey::~SessionKey()
{
    // OPENSSL_cleanse, because the compiler may drop a plain memset here.
    OPENSSL_cleanse(m_key.data(), m_key.size());
    OPENSSL_cleanse(m_iv.data(), m_iv.size());
}

void SessionKey::setKey(const uint8_t* bytes)
{
    std::memcpy(m_key.data(), bytes, m_key.size());
}

void SessionKey::setIv(const uint8_t* bytes)
{
    std::memcpy(m_iv.data(), bytes, m_iv.size());
    m_hasIv = true;
}

} // namespace PxaUtils
