#pragma once

// How strong a certificate's RSA key is. Packages are only as private as the
// weakest recipient key: a 512-bit key can be factored in hours, and 1024-bit
// keys are within reach of well-funded attackers, so imports and encryption
// refuse the first kind and ask before using the second.

#include "certstore/CertRef.h"

namespace PxaUtils {

// Keys with fewer bits are refused everywhere.
constexpr int MinimumKeyBits = 1024;
// Keys with fewer bits (and at least MinimumKeyBits) are weak: they are used
// only after the user agreed.
constexpr int StrongKeyBits = 2048;

enum class KeyStrength {
    TooWeak, // under MinimumKeyBits, or no RSA key at all
    Weak,    // MinimumKeyBits to StrongKeyBits - 1
    Strong,
};

// The size of the certificate's RSA modulus in bits; 0 for none or a key
// that is not RSA.
[[nodiscard]] int rsaKeyBits(const CertRef& cert);

[[nodiscard]] KeyStrength keyStrength(int bits);
[[nodiscard]] KeyStrength keyStrength(const CertRef& cert);

} // namespace PxaUtils
