// What an outsider who changes a package and has it opened can learn from the
// answer. Each package here is changed as an attacker without the key would
// change it (the outer digest made right again, since it has no key); the
// test uses the key only to aim the change at a given padding or structure.
// The real parcelix-cli must answer every one of them alike.

#include "CliTestSupport.h"
#include "PackageBytes.h"

#include "certstore/CertStore.h"
#include "core/Utf.h"
#include "crypto/Envelope.h"
#include "crypto/SessionKey.h"
#include "identity/CertificateKey.h"

#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/wait.h>

using CliTest::Outcome;

namespace {

using namespace CliTest::PackageBytes;

constexpr size_t Block = 16;

// An RSA block for `publicKey`: `payload` with PKCS#1 v1.5 padding, or (no
// payload) a raw block whose second byte is 3, which no padding check accepts.
Bytes rsaBlock(EVP_PKEY* publicKey, const std::optional<Bytes>& payload)
{
    Bytes in;
    if (payload) {
        in = *payload;
    } else {
        in.assign(static_cast<size_t>(EVP_PKEY_get_size(publicKey)), 0);
        RAND_bytes(in.data() + 2, static_cast<int>(in.size() - 2));
        in[1] = 0x03;
    }
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(publicKey, nullptr);
    size_t length = static_cast<size_t>(EVP_PKEY_get_size(publicKey));
    Bytes out(length);
    const bool made = ctx && EVP_PKEY_encrypt_init(ctx) == 1
        && EVP_PKEY_CTX_set_rsa_padding(ctx, payload ? RSA_PKCS1_PADDING : RSA_NO_PADDING) == 1
        && EVP_PKEY_encrypt(ctx, out.data(), &length, in.data(), in.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    EXPECT_TRUE(made);
    out.resize(made ? length : 0);
    return out;
}

// An envelope whose one RecipientInfo names `issuer` and `serial` and holds
// `block` as its wrapped key, as anyone can make: the envelope is made for a
// stand-in certificate with the user's public key, then the encrypted key
// (the OCTET STRING after the rsaEncryption algorithm) is replaced.
Bytes envelopeWith(const X509_NAME* issuer, ASN1_INTEGER* serial, EVP_PKEY* publicKey, const Bytes& block)
{
    X509* stand = X509_new();
    X509_set_issuer_name(stand, issuer);
    X509_set_serialNumber(stand, serial);
    X509_set_pubkey(stand, publicKey);
    uint8_t bytes[PxaUtils::SessionKey::KeyLength + PxaUtils::SessionKey::IvLength];
    RAND_bytes(bytes, sizeof bytes);
    PxaUtils::SessionKey session;
    session.setKey(bytes);
    session.setIv(bytes + PxaUtils::SessionKey::KeyLength);
    Bytes der;
    EXPECT_TRUE(PxaUtils::encodeEnvelope(session, &stand, 1, der));
    X509_free(stand);
    static const uint8_t rsaEncryption[]
        = { 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01, 0x05, 0x00, 0x04, 0x82 };
    const auto at = std::search(der.begin(), der.end(), std::begin(rsaEncryption), std::end(rsaEncryption));
    EXPECT_NE(at, der.end());
    if (at == der.end())
        return der;
    const auto start = at + sizeof rsaEncryption;
    EXPECT_EQ(static_cast<size_t>(start[0] << 8 | start[1]), block.size());
    std::copy(block.begin(), block.end(), start + 2);
    return der;
}

class PackageOracle : public CliTest::CliFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(init("Alice").status, 0);
        const std::filesystem::path file = work() / "docs" / "secret.txt";
        std::filesystem::create_directories(file.parent_path());
        std::string text;
        for (int i = 0; text.size() < 5000; ++i)
            text += "line " + std::to_string(i) + " of the secret\n";
        CertTest::writeBytes(file, text);
    }

    // The real program, as an outsider sees it: exit status and standard error.
    Outcome decryptProgram(const std::filesystem::path& package, const std::filesystem::path& destination)
    {
        const std::filesystem::path err = work() / "stderr.txt";
        const std::string command = std::string("'") + PXA_CLI_PATH + "' decrypt '" + package.string() + "' -d '"
            + destination.string() + "' >/dev/null 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const Bytes text = CertTest::readBytes(err);
        outcome.err.assign(text.begin(), text.end());
        return outcome;
    }

    // The real program on a package of these outer entries, into a new empty
    // destination, which a refused package must leave empty.
    Outcome decryptEntries(const std::vector<OuterEntry>& entries)
    {
        const std::filesystem::path package = work() / "changed.pxa";
        const Bytes bytes = packageOf(entries);
        CertTest::writeBytes(package, std::string(bytes.begin(), bytes.end()));
        const std::filesystem::path destination = work() / "out";
        std::filesystem::remove_all(destination);
        std::filesystem::create_directories(destination);
        const Outcome opened = decryptProgram(package, destination);
        EXPECT_TRUE(opened.status == 0 || std::filesystem::is_empty(destination)) << "nothing is revealed";
        return opened;
    }
};

TEST_F(PackageOracle, EveryChangeAfterTheKeyGetsTheSameAnswer)
{
    ASSERT_TRUE(PxaUtils::CertStore::setOwnSubject(u"Alice"));
    for (const bool sign : { true, false }) {
        SCOPED_TRACE(sign ? "signed" : "unsigned");
        const std::filesystem::path original = work() / (sign ? "signed.pxa" : "unsigned.pxa");
        std::vector<std::string> args { "encrypt", "-qo", original.string(), "--self" };
        if (!sign)
            args.push_back("--no-sign");
        args.push_back((work() / "docs").string());
        ASSERT_EQ(run(args).status, 0);

        const std::vector<OuterEntry> entries = entriesOf(CertTest::readBytes(original));
        const auto find = [&](uint32_t flags) {
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].flags == flags)
                    return static_cast<int>(i);
            return -1;
        };
        const int envelope = find(2);
        const int cipher = find(1);
        const int signature = find(4);
        ASSERT_GE(envelope, 0);
        ASSERT_GE(cipher, 0);
        ASSERT_EQ(signature >= 0, sign);
        const Bytes& envelopeBytes = entries[static_cast<size_t>(envelope)].data;
        const std::unique_ptr<PxaUtils::SessionKey> key
            = PxaUtils::readEnvelope(envelopeBytes.data(), envelopeBytes.size());
        ASSERT_TRUE(key);
        const Bytes ciphertext = entries[static_cast<size_t>(cipher)].data;
        const Bytes plain = aes(false, *key, ciphertext, false); // with its padding
        const size_t blocks = ciphertext.size() / Block;
        ASSERT_GT(blocks, 8u);

        // Sets byte `offset` of plaintext block `block` to `value` by changing
        // the ciphertext block before it, as CBC lets anyone do.
        const auto aim = [&](Bytes& c, size_t block, uint8_t value, size_t offset = Block - 1) {
            c[(block - 1) * Block + offset] ^= static_cast<uint8_t>(plain[block * Block + offset] ^ value);
        };
        const uint8_t lastPad = plain.back();

        struct Case {
            const char* what;
            std::function<void(std::vector<OuterEntry>&)> change;
            bool signedOnly;
        };
        const Case cases[] = {
            // The user's RecipientInfo no longer opens: the package goes on
            // with a random key and fails as damaged content.
            { "the key record's cipher in the envelope changed",
                [&](std::vector<OuterEntry>& e) { e[static_cast<size_t>(envelope)].data.back() ^= 1; }, false },
            { "a wrong padding",
                [&](std::vector<OuterEntry>& e) { aim(e[static_cast<size_t>(cipher)].data, blocks - 1, 0); }, false },
            { "a right padding, a wrong digest",
                [&](std::vector<OuterEntry>& e) {
                    // Another padding than the package's own: one byte 1, or two bytes 2.
                    Bytes& c = e[static_cast<size_t>(cipher)].data;
                    if (lastPad != 1) {
                        aim(c, blocks - 1, 1);
                    } else {
                        aim(c, blocks - 1, 2);
                        aim(c, blocks - 1, 2, Block - 2);
                    }
                },
                false },
            { "cut after a middle block with a right padding",
                [&](std::vector<OuterEntry>& e) {
                    Bytes& c = e[static_cast<size_t>(cipher)].data;
                    aim(c, blocks / 2, 1);
                    c.resize((blocks / 2 + 1) * Block);
                },
                false },
            { "a changed inner entry header, the digests right",
                [&](std::vector<OuterEntry>& e) {
                    Bytes inner(plain.begin(), plain.end() - lastPad);
                    inner[PxaUtils::ContainerHeaderSize] ^= 0x20; // the first entry's magic
                    fixDigest(inner);
                    e[static_cast<size_t>(cipher)].data = aes(true, *key, inner, true);
                },
                false },
            { "a changed signature entry",
                [&](std::vector<OuterEntry>& e) { e[static_cast<size_t>(signature)].data[200] ^= 1; }, true },
            { "content blocks spliced into the signature entry",
                [&](std::vector<OuterEntry>& e) {
                    const Bytes blocksOfContent(ciphertext.begin(), ciphertext.begin() + 4 * Block);
                    if (signature >= 0)
                        e[static_cast<size_t>(signature)].data = blocksOfContent;
                    else
                        e.insert(e.begin(), OuterEntry { 4, e[static_cast<size_t>(envelope)].name, blocksOfContent });
                },
                false },
        };

        const std::filesystem::path intact = work() / (sign ? "intact-signed" : "intact-unsigned");
        std::filesystem::create_directories(intact);
        const Outcome opened = decryptProgram(original, intact);
        ASSERT_EQ(opened.status, 0) << opened.err;

        std::optional<Outcome> first;
        for (const Case& c : cases) {
            if (c.signedOnly && !sign)
                continue;
            SCOPED_TRACE(c.what);
            std::vector<OuterEntry> changed = entries;
            c.change(changed);
            const Outcome opened = decryptEntries(changed);
            EXPECT_EQ(opened.status, 1);
            EXPECT_EQ(opened.err, "parcelix-cli: error: This file is not a valid Parcelix package file.\n");
            if (first) {
                EXPECT_EQ(opened.status, first->status);
                EXPECT_EQ(opened.err, first->err);
            } else {
                first = opened;
            }
        }
    }
}

// Anyone can put a RecipientInfo in the user's name into a package: the
// user's subject is in their certificate. Whether the RSA padding of its block
// conforms must not show in the answer, for a serial number of no own
// certificate (the name-only match: not a recipient) and for the own
// certificate's (damaged, as the package goes on with a random key).
TEST_F(PackageOracle, ARecipientInfoInTheUsersNameGetsOneAnswerWhateverItsPadding)
{
    ASSERT_TRUE(PxaUtils::CertStore::setOwnSubject(u"Alice"));
    const PxaUtils::CertRef own = PxaUtils::CertStore::findOwnCertificate();
    ASSERT_TRUE(own);
    EVP_PKEY* publicKey = X509_get0_pubkey(own.x509());
    const std::filesystem::path original = work() / "self.pxa";
    ASSERT_EQ(run({ "encrypt", "-qo", original.string(), "--self", (work() / "docs").string() }).status, 0);
    const std::vector<OuterEntry> entries = entriesOf(CertTest::readBytes(original));

    const auto randomBytes = [](size_t size) {
        Bytes bytes(size);
        RAND_bytes(bytes.data(), static_cast<int>(size));
        return bytes;
    };
    // The content key is triple-DES (24 bytes): the other lengths do not fit
    // it, the 24 bytes are a key of the outsider's that does not open the
    // record.
    const struct {
        const char* what;
        std::optional<Bytes> payload;
    } blocks[] = {
        { "a padding that does not conform", std::nullopt },
        { "a conforming 16-byte key", randomBytes(16) },
        { "a conforming 24-byte key", randomBytes(24) },
        { "a conforming 32-byte key", randomBytes(32) },
        { "a conforming empty key", Bytes() },
    };
    ASN1_INTEGER* otherSerial = ASN1_INTEGER_new();
    ASSERT_EQ(ASN1_INTEGER_set(otherSerial, 4242), 1);
    const struct {
        const char* what;
        ASN1_INTEGER* serial;
        const char* answer;
    } namings[] = {
        { "the own name, another serial number", otherSerial,
            "parcelix-cli: error: The package cannot be decrypted. You are not in the list of recipients who can "
            "view the files, you will not be able to access it.\n" },
        { "the own certificate", X509_get_serialNumber(own.x509()),
            "parcelix-cli: error: This file is not a valid Parcelix package file.\n" },
    };
    for (const auto& naming : namings) {
        SCOPED_TRACE(naming.what);
        for (const auto& block : blocks) {
            SCOPED_TRACE(block.what);
            std::vector<OuterEntry> changed = entries;
            OuterEntry* envelope = entryWithFlags(changed, 2);
            ASSERT_TRUE(envelope);
            envelope->data = envelopeWith(
                X509_get_subject_name(own.x509()), naming.serial, publicKey, rsaBlock(publicKey, block.payload));
            const Outcome opened = decryptEntries(changed);
            EXPECT_EQ(opened.status, 1);
            EXPECT_EQ(opened.err, naming.answer);
        }
    }
    ASN1_INTEGER_free(otherSerial);
}

} // namespace
