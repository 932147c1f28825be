// Times the check of a package's signature entry when it fails in each of
// the ways a changed entry can fail: a wrong CBC padding, a SignedData that
// does not parse, a signature that does not verify; beside an intact entry.
// An outsider who can splice blocks into the entry and time the answer must
// not tell these apart, so the medians should be the same.
//
//   bench_signature_entry [ROUNDS]   (default 2000; the cases take turns)
//
// The signer is a fresh RSA key of the identity's size with a self-signed
// certificate; the envelope is made for that certificate.
#include "certstore/CertRef.h"
#include "crypto/Envelope.h"
#include "crypto/EnvelopeOwnRecipient.h"
#include "crypto/SessionKey.h"
#include "identity/KeyContainer.h"
#include "package/SignatureEntry.h"

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace PxaUtils;

namespace {

X509* selfSigned(EVP_PKEY* key)
{
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 4711);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Bench Signer"), -1,
        -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    return cert;
}

// AES-256-CBC without padding: the entry's blocks as they are.
std::vector<uint8_t> rawCbc(bool encrypt, const uint8_t* key, const uint8_t* iv, const std::vector<uint8_t>& in)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<uint8_t> out(in.size() + 16);
    int n = 0;
    int last = 0;
    EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_CipherFinal_ex(ctx, out.data() + n, &last);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + last));
    return out;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;

    EVP_PKEY* signerKey = EVP_RSA_gen(static_cast<unsigned>(KeyContainer::IdentityKeyBits));
    X509* cert = signerKey ? selfSigned(signerKey) : nullptr;
    uint8_t keyBytes[SessionKey::KeyLength];
    uint8_t ivBytes[SessionKey::IvLength];
    if (!cert || RAND_bytes(keyBytes, sizeof keyBytes) != 1 || RAND_bytes(ivBytes, sizeof ivBytes) != 1) {
        std::fprintf(stderr, "bench_signature_entry: cannot make the signer\n");
        return 1;
    }
    SessionKey session;
    session.setKey(keyBytes);
    session.setIv(ivBytes);
    std::vector<uint8_t> envelope;
    Sha256Digest content {};
    RAND_bytes(content.data(), static_cast<int>(content.size()));
    SignatureStatement statement;
    std::vector<uint8_t> entry;
    if (!encodeEnvelope(session, &cert, 1, envelope) || !packageStatement(content, envelope, &cert, 1, statement)
        || !makeSignatureEntry(statement, cert, signerKey, session, entry)) {
        std::fprintf(stderr, "bench_signature_entry: cannot make the signature entry\n");
        return 1;
    }
    OwnRecipientMatch match;
    match.index = 0;
    match.certificate = CertRef::share(cert);

    // The entry's plaintext: the SignedData, zero bytes, one block of padding.
    const uint8_t* iv = entry.data();
    const std::vector<uint8_t> cipherText(entry.begin() + 16, entry.end());
    const std::vector<uint8_t> plain = rawCbc(false, keyBytes, iv, cipherText);
    const unsigned char* p = plain.data();
    CMS_ContentInfo* parsed = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(plain.size()));
    const size_t used = static_cast<size_t>(p - plain.data());
    CMS_ContentInfo_free(parsed);
    const auto sealed = [&](size_t at) {
        std::vector<uint8_t> changed = plain;
        changed[at] ^= 0x01;
        std::vector<uint8_t> out(iv, iv + 16);
        const std::vector<uint8_t> encrypted = rawCbc(true, keyBytes, iv, changed);
        out.insert(out.end(), encrypted.begin(), encrypted.end());
        return out;
    };

    struct Case {
        const char* name;
        std::vector<uint8_t> entry;
        bool opens;
        std::vector<double> micros;
    };
    std::vector<Case> cases;
    cases.push_back({"intact", entry, true, {}});
    // The last byte of the padding block.
    cases.push_back({"bad padding", sealed(plain.size() - 1), false, {}});
    // The SignedData's first byte: no SEQUENCE.
    cases.push_back({"bad DER", sealed(0), false, {}});
    // The SignedData ends with the signature's value.
    cases.push_back({"bad signature", sealed(used - 1), false, {}});

    for (Case& c : cases) {
        SignedStatement opened;
        if (openPackageSignature(c.entry, envelope, session, match, opened) != c.opens) {
            std::fprintf(stderr, "bench_signature_entry: case '%s' does not give its result\n", c.name);
            return 1;
        }
    }
    for (int round = 0; round < rounds; ++round) {
        for (Case& c : cases) {
            SignedStatement opened;
            const auto start = std::chrono::steady_clock::now();
            const bool opens = openPackageSignature(c.entry, envelope, session, match, opened);
            const auto end = std::chrono::steady_clock::now();
            if (opens != c.opens)
                return 1;
            c.micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    std::printf("signature entry check, %zu-byte entry, RSA-%d signer, %d rounds (microseconds)\n", entry.size(),
        KeyContainer::IdentityKeyBits, rounds);
    std::printf("%-15s %9s %9s %9s\n", "case", "median", "p10", "p90");
    for (const Case& c : cases)
        std::printf("%-15s %9.1f %9.1f %9.1f\n", c.name, median(c.micros), percentile(c.micros, 0.1),
            percentile(c.micros, 0.9));
    X509_free(cert);
    EVP_PKEY_free(signerKey);
    return 0;
}
