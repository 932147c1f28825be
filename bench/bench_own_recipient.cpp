// Times opening a package's envelope as the user when it holds one
// RecipientInfo made up by an outsider: an RSA block whose padding conforms
// (a key of the outsider's choosing, 16, 24 or 32 bytes, wrapped with the
// user's public key) or one whose padding does not. Anyone can send such a
// package and, if the time to the answer told the two apart, learn one bit
// per try about an RSA block of their choosing. Two ways of naming the user
// are timed: by the own subject with a serial number of no own certificate
// (the name-only match, answered "not a recipient") and by the own
// certificate itself (the package then goes on as damaged). Within each, the
// medians should be the same.
//
//   bench_own_recipient [ROUNDS]   (default 2000; the cases take turns)
//
// The user is a fresh identity in a temporary data home.
#include "certstore/CertItem.h"
#include "certstore/CertStore.h"
#include "core/Utf.h"
#include "crypto/Envelope.h"
#include "crypto/EnvelopeOwnRecipient.h"
#include "crypto/SessionKey.h"
#include "identity/IdentityCertificate.h"
#include "identity/KeyContainer.h"

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

using namespace PxaUtils;

namespace {

using Bytes = std::vector<uint8_t>;

// The RSA block: the payload with PKCS#1 v1.5 padding, or none (a raw block
// whose second byte is not 2, which no padding check accepts).
Bytes rsaBlock(EVP_PKEY* publicKey, const Bytes& payload, bool conforming)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(publicKey, nullptr);
    Bytes in = payload;
    if (!conforming) {
        in.assign(static_cast<size_t>(EVP_PKEY_get_size(publicKey)), 0);
        RAND_bytes(in.data() + 2, static_cast<int>(in.size() - 2));
        in[1] = 0x03;
    }
    size_t length = 0;
    Bytes out;
    if (ctx && EVP_PKEY_encrypt_init(ctx) == 1
        && EVP_PKEY_CTX_set_rsa_padding(ctx, conforming ? RSA_PKCS1_PADDING : RSA_NO_PADDING) == 1
        && EVP_PKEY_encrypt(ctx, nullptr, &length, in.data(), in.size()) == 1) {
        out.resize(length);
        if (EVP_PKEY_encrypt(ctx, out.data(), &length, in.data(), in.size()) != 1)
            out.clear();
    }
    EVP_PKEY_CTX_free(ctx);
    return out;
}

// An envelope with one RecipientInfo naming `issuer` and `serial`, whose
// wrapped key is replaced by `block`: the envelope is made for a stand-in
// certificate with the user's public key, then the bytes of its encrypted key
// (the OCTET STRING after the rsaEncryption algorithm) are swapped.
Bytes envelopeWith(const X509_NAME* issuer, ASN1_INTEGER* serial, EVP_PKEY* publicKey, const Bytes& block)
{
    X509* stand = X509_new();
    X509_set_issuer_name(stand, issuer);
    X509_set_subject_name(stand, issuer);
    X509_set_serialNumber(stand, serial);
    X509_set_pubkey(stand, publicKey);
    SessionKey session;
    uint8_t bytes[SessionKey::KeyLength + SessionKey::IvLength];
    RAND_bytes(bytes, sizeof bytes);
    session.setKey(bytes);
    session.setIv(bytes + SessionKey::KeyLength);
    Bytes der;
    const bool made = encodeEnvelope(session, &stand, 1, der);
    X509_free(stand);
    static const uint8_t rsaEncryption[] = { 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01, 0x05,
        0x00, 0x04, 0x82 };
    const auto at = std::search(der.begin(), der.end(), std::begin(rsaEncryption), std::end(rsaEncryption));
    if (!made || at == der.end())
        return {};
    const size_t start = static_cast<size_t>(at - der.begin()) + sizeof rsaEncryption + 2;
    if (start + block.size() > der.size())
        return {};
    std::copy(block.begin(), block.end(), der.begin() + static_cast<long>(start));
    return der;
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
    char home[] = "/tmp/pxa-bench-own-recipient-XXXXXX";
    if (!::mkdtemp(home)) {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("XDG_DATA_HOME", home, 1);
    const std::u16string owner = u"Bench Owner";
    const CertItem identity = KeyContainer::acquireContext() ? CertStore::createIdentity(owner).valueOr(CertItem()) : CertItem();
    if (!identity.certificate() || !identity.addToStore().ok() || !CertStore::setOwnSubject(owner)) {
        std::fprintf(stderr, "bench_own_recipient: cannot make the user's identity\n");
        return 1;
    }
    X509* own = identity.certificate().x509();
    EVP_PKEY* publicKey = X509_get0_pubkey(own);
    ASN1_INTEGER* otherSerial = ASN1_INTEGER_new();
    ASN1_INTEGER_set(otherSerial, 4242);

    const auto randomBytes = [](size_t size) {
        Bytes bytes(size);
        RAND_bytes(bytes.data(), static_cast<int>(size));
        return bytes;
    };
    struct Block {
        const char* name;
        Bytes block;
    };
    const Block blocks[] = {
        { "not conforming", rsaBlock(publicKey, {}, false) },
        { "16-byte key", rsaBlock(publicKey, randomBytes(16), true) },
        { "24-byte key", rsaBlock(publicKey, randomBytes(24), true) },
        { "32-byte key", rsaBlock(publicKey, randomBytes(32), true) },
    };
    struct Case {
        std::string name;
        Bytes envelope;
        bool named;
        std::vector<double> micros;
    };
    std::vector<Case> cases;
    for (const bool named : { false, true }) {
        ASN1_INTEGER* serial = named ? X509_get_serialNumber(own) : otherSerial;
        for (const Block& b : blocks)
            cases.push_back({ std::string(named ? "own certificate, " : "own name only, ") + b.name,
                envelopeWith(X509_get_subject_name(own), serial, publicKey, b.block), named, {} });
    }

    // The expected answers first: "not a recipient" for the name-only match,
    // a (random) key for a RecipientInfo naming the own certificate.
    for (const Case& c : cases) {
        UserParameter user;
        const auto key = readPackageEnvelope(c.envelope.data(), c.envelope.size(), nullptr, &user);
        if (c.envelope.empty() || static_cast<bool>(key) != c.named) {
            std::fprintf(stderr, "bench_own_recipient: case '%s' does not give its answer\n", c.name.c_str());
            return 1;
        }
    }
    for (int round = 0; round < rounds; ++round)
        for (Case& c : cases) {
            const auto start = std::chrono::steady_clock::now();
            const auto key = readPackageEnvelope(c.envelope.data(), c.envelope.size());
            const auto end = std::chrono::steady_clock::now();
            if (static_cast<bool>(key) != c.named)
                return 1;
            c.micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }

    std::printf("opening an envelope with an outsider's RecipientInfo, RSA-%d, %d rounds (microseconds)\n",
        KeyContainer::IdentityKeyBits, rounds);
    std::printf("%-36s %9s %9s %9s\n", "case", "median", "p10", "p90");
    for (const Case& c : cases)
        std::printf("%-36s %9.1f %9.1f %9.1f\n", c.name.c_str(), percentile(c.micros, 0.5),
            percentile(c.micros, 0.1), percentile(c.micros, 0.9));
    ASN1_INTEGER_free(otherSerial);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
