// Feeds arbitrary bytes to the reader of a key container's file when its key
// is wrapped with a keyring secret ("PXAWRAP1"). The first input byte chooses:
//   0: the rest is the file as it is;
//   1: the rest is the wrapped private key (PKCS#8 bytes, or anything) sealed
//      with the fixed secret under a well-formed header with the clear public
//      key of the fixed identity's key (fuzz_package_identity.h), so the
//      input reaches the PKCS#8 decoder and the check that the private key
//      belongs to the clear public key.
// Either way the file is opened with the fixed secret and its public key read;
// a key that unwraps must be a private key, and its public half the file's.
#include "fuzz_package_identity.h"

#include "identity/WrappedKeyFile.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace PxaUtils;

namespace {

struct Fixed {
    Fixed()
    {
        for (size_t i = 0; i < secret.size(); ++i)
            secret[i] = static_cast<uint8_t>(0xA5 ^ i);
        const unsigned char* p = FuzzIdentity::PrivateKey;
        key = d2i_AutoPrivateKey(nullptr, &p, sizeof FuzzIdentity::PrivateKey);
        unsigned char* der = nullptr;
        const int length = key ? i2d_PUBKEY(key, &der) : 0;
        if (length <= 0)
            std::abort();
        publicKey.assign(der, der + length);
        OPENSSL_free(der);
    }
    ~Fixed() { EVP_PKEY_free(key); }

    WrappingKey secret {};
    EVP_PKEY* key = nullptr;
    std::vector<uint8_t> publicKey;
};

// The file layout around `sealed` (PKCS#8 bytes of the caller's choosing),
// sealed with AES-256-GCM under `secret` with a fixed nonce.
std::vector<uint8_t> wrapBytes(const Fixed& fixed, const uint8_t* sealed, size_t size)
{
    std::vector<uint8_t> file {'P', 'X', 'A', 'W', 'R', 'A', 'P', '1'};
    const auto length = static_cast<uint32_t>(fixed.publicKey.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<uint8_t>(length >> shift));
    file.insert(file.end(), fixed.publicKey.begin(), fixed.publicKey.end());
    const size_t authenticated = file.size();
    const uint8_t nonce[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    file.insert(file.end(), nonce, nonce + sizeof nonce);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<uint8_t> out(size + 16);
    int written = 0;
    int last = 0;
    const bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, fixed.secret.data(), nonce) == 1
        && EVP_EncryptUpdate(ctx, nullptr, &written, file.data(), static_cast<int>(authenticated)) == 1
        && EVP_EncryptUpdate(ctx, out.data(), &written, sealed, static_cast<int>(size)) == 1
        && EVP_EncryptFinal_ex(ctx, out.data() + written, &last) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + written + last) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        std::abort();
    out.resize(static_cast<size_t>(written + last) + 16);
    file.insert(file.end(), out.begin(), out.end());
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Fixed fixed;
    if (size == 0)
        return 0;
    const std::vector<uint8_t> file = data[0] % 2 == 1 ? wrapBytes(fixed, data + 1, size - 1)
                                                       : std::vector<uint8_t>(data + 1, data + size);
    (void)WrappedKeyFile::isWrapped(file);
    const PrivateKey clear = WrappedKeyFile::publicKey(file);
    const PrivateKey unwrapped = WrappedKeyFile::unwrap(file, fixed.secret);
    if (unwrapped) {
        // A key that unwraps is one whose public half the file states.
        if (!clear || EVP_PKEY_eq(unwrapped.get(), clear.get()) != 1)
            std::abort();
    }
    ERR_clear_error();
    return 0;
}
