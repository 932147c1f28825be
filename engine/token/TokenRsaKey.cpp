// The bridge uses OpenSSL's RSA_METHOD, the interface through which OpenSSL 3
// still hands a key's private operations to code outside the library.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "token/TokenRsaKey.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <atomic>
#include <mutex>

namespace PxaUtils {

namespace {

struct TokenKeyData {
    std::shared_ptr<TokenSession> session;
    CK_OBJECT_HANDLE key = CK_INVALID_HANDLE;
};

std::atomic<unsigned long> operations {0};

int dataIndex()
{
    static const int index = RSA_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

TokenKeyData* dataOf(const RSA* rsa)
{
    return static_cast<TokenKeyData*>(RSA_get_ex_data(rsa, dataIndex()));
}

// The PKCS#11 mechanism for OpenSSL's padding: PKCS#1 v1.5 is done on the
// token; without padding OpenSSL has padded already (OAEP, PSS) and the token
// does the raw RSA operation.
CK_MECHANISM_TYPE mechanismFor(int padding, bool& known)
{
    known = true;
    if (padding == RSA_PKCS1_PADDING)
        return CKM_RSA_PKCS;
    if (padding == RSA_NO_PADDING)
        return CKM_RSA_X_509;
    known = false;
    return CKM_RSA_PKCS;
}

// One private operation of OpenSSL's on the token: a signature (the
// DigestInfo, or a block OpenSSL padded) or a decryption.
int onToken(bool signing, int length, const unsigned char* from, unsigned char* to, RSA* rsa, int padding)
{
    TokenKeyData* data = dataOf(rsa);
    bool known = false;
    const CK_MECHANISM_TYPE mechanism = mechanismFor(padding, known);
    if (!data || !known || length < 0)
        return -1;
    ++operations;
    const auto room = static_cast<size_t>(RSA_size(rsa));
    return signing ? data->session->sign(data->key, mechanism, from, static_cast<size_t>(length), to, room)
                   : data->session->decrypt(data->key, mechanism, from, static_cast<size_t>(length), to, room);
}

int privateEncrypt(int length, const unsigned char* from, unsigned char* to, RSA* rsa, int padding)
{
    return onToken(true, length, from, to, rsa, padding);
}

int privateDecrypt(int length, const unsigned char* from, unsigned char* to, RSA* rsa, int padding)
{
    return onToken(false, length, from, to, rsa, padding);
}

int finish(RSA* rsa)
{
    delete dataOf(rsa);
    RSA_set_ex_data(rsa, dataIndex(), nullptr);
    const auto base = RSA_meth_get_finish(RSA_PKCS1_OpenSSL());
    return base ? base(rsa) : 1;
}

const RSA_METHOD* tokenMethod()
{
    static RSA_METHOD* method = [] {
        RSA_METHOD* made = RSA_meth_dup(RSA_PKCS1_OpenSSL());
        if (!made)
            return made;
        RSA_meth_set1_name(made, "Parcelix token key");
        RSA_meth_set_priv_enc(made, privateEncrypt);
        RSA_meth_set_priv_dec(made, privateDecrypt);
        RSA_meth_set_finish(made, finish);
        return made;
    }();
    return method;
}

} // namespace

EVP_PKEY* tokenRsaKey(const std::shared_ptr<TokenSession>& session, CK_OBJECT_HANDLE key)
{
    std::vector<unsigned char> modulus;
    std::vector<unsigned char> exponent;
    if (!session || !tokenMethod() || !session->rsaPublicParts(key, modulus, exponent))
        return nullptr;
    BIGNUM* n = BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr);
    BIGNUM* e = BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr);
    RSA* rsa = RSA_new();
    if (!n || !e || !rsa || RSA_set0_key(rsa, n, e, nullptr) != 1) {
        BN_free(n);
        BN_free(e);
        RSA_free(rsa);
        return nullptr;
    }
    // The private exponent is not here: OpenSSL must not try to use it.
    RSA_set_flags(rsa, RSA_FLAG_EXT_PKEY);
    if (RSA_set_method(rsa, tokenMethod()) != 1) {
        RSA_free(rsa);
        return nullptr;
    }
    auto* data = new TokenKeyData {session, key};
    if (RSA_set_ex_data(rsa, dataIndex(), data) != 1) {
        delete data;
        RSA_free(rsa);
        return nullptr;
    }
    EVP_PKEY* pkey = EVP_PKEY_new();
    if (!pkey || EVP_PKEY_assign_RSA(pkey, rsa) != 1) {
        EVP_PKEY_free(pkey);
        RSA_free(rsa);
        return nullptr;
    }
    return pkey;
}

unsigned long tokenKeyOperations()
{
    return operations.load();
}

} // namespace PxaUtils
