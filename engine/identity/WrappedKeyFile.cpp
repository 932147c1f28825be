#include "identity/WrappedKeyFile.h"

#include "core/OpenSslUtil.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstring>

namespace PxaUtils::WrappedKeyFile {

namespace {

constexpr unsigned char Magic[8] = {'P', 'X', 'A', 'W', 'R', 'A', 'P', '1'};
constexpr size_t NonceSize = 12;
constexpr size_t TagSize = 16;
// Far above any RSA public key we make or accept.
constexpr uint32_t MaxPublicKeySize = 16 * 1024;

// Where the parts of a wrapped file lie; false when they do not fit.
struct Layout {
    size_t publicKeyOffset = 0;
    size_t publicKeySize = 0;
    size_t nonceOffset = 0;
    size_t cipherOffset = 0;
    size_t cipherSize = 0;
};

bool layoutOf(const std::vector<uint8_t>& bytes, Layout& layout)
{
    if (!isWrapped(bytes) || bytes.size() < sizeof Magic + 4)
        return false;
    const uint8_t* p = bytes.data() + sizeof Magic;
    const uint32_t publicSize = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    layout.publicKeyOffset = sizeof Magic + 4;
    if (publicSize == 0 || publicSize > MaxPublicKeySize
        || bytes.size() < layout.publicKeyOffset + publicSize + NonceSize + 1 + TagSize)
        return false;
    layout.publicKeySize = publicSize;
    layout.nonceOffset = layout.publicKeyOffset + publicSize;
    layout.cipherOffset = layout.nonceOffset + NonceSize;
    layout.cipherSize = bytes.size() - layout.cipherOffset - TagSize;
    return true;
}

} // namespace

bool isWrapped(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= sizeof Magic && std::memcmp(bytes.data(), Magic, sizeof Magic) == 0;
}

std::vector<uint8_t> wrap(EVP_PKEY* key, const WrappingKey& secret)
{
    unsigned char* publicDer = nullptr;
    const int publicSize = key ? i2d_PUBKEY(key, &publicDer) : -1;
    if (publicSize <= 0)
        return {};
    unsigned char* privateDer = nullptr;
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    const int privateSize = info ? i2d_PKCS8_PRIV_KEY_INFO(info, &privateDer) : -1;
    PKCS8_PRIV_KEY_INFO_free(info);

    std::vector<uint8_t> file(Magic, Magic + sizeof Magic);
    bool ok = privateSize > 0 && static_cast<uint32_t>(publicSize) <= MaxPublicKeySize;
    if (ok) {
        const auto size = static_cast<uint32_t>(publicSize);
        const uint8_t length[4] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
        file.insert(file.end(), length, length + 4);
        file.insert(file.end(), publicDer, publicDer + publicSize);
        const size_t headerSize = file.size();
        file.resize(headerSize + NonceSize + static_cast<size_t>(privateSize) + TagSize);
        uint8_t* nonce = file.data() + headerSize;
        uint8_t* cipher = nonce + NonceSize;
        Ossl::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
        int length1 = 0;
        int length2 = 0;
        ok = ctx && RAND_bytes(nonce, static_cast<int>(NonceSize)) == 1
            && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
            && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NonceSize), nullptr) == 1
            && EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, secret.data(), nonce) == 1
            && EVP_EncryptUpdate(ctx.get(), nullptr, &length1, file.data(), static_cast<int>(headerSize)) == 1
            && EVP_EncryptUpdate(ctx.get(), cipher, &length1, privateDer, privateSize) == 1
            && EVP_EncryptFinal_ex(ctx.get(), cipher + length1, &length2) == 1 && length1 + length2 == privateSize
            && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TagSize), cipher + privateSize)
                == 1;
    }
    OPENSSL_free(publicDer);
    if (privateSize > 0)
        OPENSSL_clear_free(privateDer, static_cast<size_t>(privateSize));
    if (!ok)
        return {};
    return file;
}

PrivateKey unwrap(const std::vector<uint8_t>& bytes, const WrappingKey& secret)
{
    Layout layout;
    if (!layoutOf(bytes, layout))
        return PrivateKey();
    std::vector<uint8_t> plain(layout.cipherSize);
    Ossl::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    int length1 = 0;
    int length2 = 0;
    std::vector<uint8_t> tag(bytes.end() - TagSize, bytes.end());
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NonceSize), nullptr) == 1
        && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, secret.data(), bytes.data() + layout.nonceOffset) == 1
        && EVP_DecryptUpdate(ctx.get(), nullptr, &length1, bytes.data(), static_cast<int>(layout.nonceOffset)) == 1
        && EVP_DecryptUpdate(ctx.get(), plain.data(), &length1, bytes.data() + layout.cipherOffset,
               static_cast<int>(layout.cipherSize))
            == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TagSize), tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx.get(), plain.data() + length1, &length2) == 1;
    EVP_PKEY* key = nullptr;
    if (ok) {
        const unsigned char* p = plain.data();
        PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(plain.size()));
        if (info && p == plain.data() + plain.size())
            key = EVP_PKCS82PKEY(info);
        PKCS8_PRIV_KEY_INFO_free(info);
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    // The private key must belong to the clear public key beside it.
    PrivateKey publicPart = ok ? publicKey(bytes) : PrivateKey();
    if (key && (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || !publicPart || EVP_PKEY_eq(key, publicPart.get()) != 1)) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return PrivateKey(key);
}

PrivateKey publicKey(const std::vector<uint8_t>& bytes)
{
    Layout layout;
    if (!layoutOf(bytes, layout))
        return PrivateKey();
    const unsigned char* p = bytes.data() + layout.publicKeyOffset;
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(layout.publicKeySize));
    if (key && (p != bytes.data() + layout.nonceOffset || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return PrivateKey(key);
}

} // namespace PxaUtils::WrappedKeyFile
