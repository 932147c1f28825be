#pragma once

#include <openssl/types.h>

#include <memory>

namespace PxaUtils {

// Frees an EVP_PKEY; lets a private key travel as a unique owner without
// every user of the type including the OpenSSL headers that define it.
struct PrivateKeyFree {
    void operator()(EVP_PKEY* key) const;
};

// An owned private key (RSA) taken from a key container.
using PrivateKey = std::unique_ptr<EVP_PKEY, PrivateKeyFree>;
// An owned public key: the public half of a key pair, without its private half.
using PublicKey = std::unique_ptr<EVP_PKEY, PrivateKeyFree>;

} // namespace PxaUtils
