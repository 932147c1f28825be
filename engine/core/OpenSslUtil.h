#pragma once

// Small RAII owners and conversions for OpenSSL objects, shared by the
// engine's rooms that call OpenSSL. Not part of the engine's interface.

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace PxaUtils::Ossl {

template <auto Fn>
struct Deleter {
    template <typename T>
    void operator()(T* p) const { Fn(p); }
};

using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using X509NamePtr = std::unique_ptr<X509_NAME, Deleter<X509_NAME_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using BignumPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using Asn1IntegerPtr = std::unique_ptr<ASN1_INTEGER, Deleter<ASN1_INTEGER_free>>;
using Asn1TimePtr = std::unique_ptr<ASN1_TIME, Deleter<ASN1_TIME_free>>;

// The value of an ASN.1 string as UTF-16 (empty when it cannot be converted).
std::u16string asn1ToUtf16(const ASN1_STRING* value);

// Lower-case hex of a byte buffer.
std::string toHex(const unsigned char* data, size_t size);
// The value of one hex digit of either case, -1 for any other character.
int hexDigit(unsigned char c);

} // namespace PxaUtils::Ossl
