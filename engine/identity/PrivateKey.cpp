#include "identity/PrivateKey.h"

#include <openssl/evp.h>

namespace PxaUtils {

void PrivateKeyFree::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

} // namespace PxaUtils
