#include "stream/StreamCipher.h"

#include "crypto/SessionKey.h"

#include <climits>
#include <openssl/evp.h>

namespace PxaUtils {

void StreamCipher::ContextFree::operator()(EVP_CIPHER_CTX* context) const
{
    EVP_CIPHER_CTX_free(context);
}

StreamCipher::StreamCipher() = default;
StreamCipher::~StreamCipher() = default;

bool StreamCipher::start(bool encrypt, const SessionKey& key)
{
    m_context.reset(EVP_CIPHER_CTX_new());
    return m_context
        && EVP_CipherInit_ex(m_context.get(), EVP_aes_256_cbc(), nullptr, key.key(), key.iv(), encrypt ? 1 : 0) == 1;
}

bool StreamCipher::update(const uint8_t* in, size_t size, uint8_t* out, size_t& written)
{
    written = 0;
    if (!m_context)
        return false;
    while (size > 0) {
        const int piece = size > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(size);
        int length = 0;
        if (EVP_CipherUpdate(m_context.get(), out + written, &length, in, piece) != 1)
            return false;
        written += static_cast<size_t>(length);
        in += piece;
        size -= static_cast<size_t>(piece);
    }
    return true;
}

bool StreamCipher::finish(uint8_t* out, size_t& written)
{
    written = 0;
    int length = 0;
    if (!m_context || EVP_CipherFinal_ex(m_context.get(), out, &length) != 1)
        return false;
    written = static_cast<size_t>(length);
    return true;
}

} // namespace PxaUtils
