#include "certstore/KeyStrength.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace PxaUtils {

int rsaKeyBits(const CertRef& cert)
{
    if (!cert)
        return 0;
    const EVP_PKEY* key = X509_get0_pubkey(cert.x509());
    ERR_clear_error();
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
        return 0;
    return EVP_PKEY_get_bits(key);
}

KeyStrength keyStrength(int bits)
{
    if (bits < MinimumKeyBits)
        return KeyStrength::TooWeak;
    return bits < StrongKeyBits ? KeyStrength::Weak : KeyStrength::Strong;
}

KeyStrength keyStrength(const CertRef& cert)
{
    return keyStrength(rsaKeyBits(cert));
}

} // namespace PxaUtils
