#pragma once

// An RSA private key that stays on a token, as an OpenSSL key: every private
// operation OpenSSL makes with it (CMS decryption, signatures, certificate
// signing) runs on the token through the session it holds, and the key
// keeps that session (and the user's login) open until it is freed. Only the
// modulus and the public exponent are in memory.

#include "token/TokenSession.h"

#include <openssl/types.h>

#include <memory>

namespace PxaUtils {

// The OpenSSL key for the RSA private key `key` of `session`; the caller
// owns it (EVP_PKEY_free). None when the token does not tell the key's
// public parts.
[[nodiscard]] EVP_PKEY* tokenRsaKey(const std::shared_ptr<TokenSession>& session, CK_OBJECT_HANDLE key);

// How many private-key operations the tokens performed in this process, for
// checking that one opening or one signed creation takes one.
[[nodiscard]] unsigned long tokenKeyOperations();

} // namespace PxaUtils
