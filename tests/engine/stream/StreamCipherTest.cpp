#include "stream/StreamCipher.h"

#include "crypto/SessionKey.h"

#include "engine/support/EnvelopePeer.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <memory>

using namespace PxaUtils;
using peer::pattern;

namespace {

std::unique_ptr<SessionKey> keyFrom(uint32_t seed)
{
    auto key = std::make_unique<SessionKey>();
    key->setKey(pattern(SessionKey::KeyLength, seed).data());
    key->setIv(pattern(SessionKey::IvLength, seed + 1).data());
    return key;
}

// AES-256-CBC of the whole input in one call, as the reference.
std::vector<uint8_t> oneCall(bool encrypt, const SessionKey& key, const std::vector<uint8_t>& in)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::vector<uint8_t> out(in.size() + StreamCipher::BlockSize);
    int length = 0;
    int last = 0;
    EXPECT_EQ(EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.key(), key.iv(), encrypt ? 1 : 0), 1);
    EXPECT_EQ(EVP_CipherUpdate(context.get(), out.data(), &length, in.data(), static_cast<int>(in.size())), 1);
    EXPECT_EQ(EVP_CipherFinal_ex(context.get(), out.data() + length, &last), 1);
    out.resize(static_cast<size_t>(length + last));
    return out;
}

// The input through StreamCipher in pieces of `piece` bytes; false when a
// step fails (for decryption: the padding check at the end).
bool inPieces(bool encrypt, const SessionKey& key, const std::vector<uint8_t>& in, size_t piece,
    std::vector<uint8_t>& out)
{
    StreamCipher cipher;
    if (!cipher.start(encrypt, key))
        return false;
    out.assign(in.size() + 2 * StreamCipher::BlockSize, 0);
    size_t total = 0;
    for (size_t at = 0; at < in.size(); at += piece) {
        const size_t size = std::min(piece, in.size() - at);
        size_t written = 0;
        if (!cipher.update(in.data() + at, size, out.data() + total, written))
            return false;
        total += written;
    }
    size_t written = 0;
    if (!cipher.finish(out.data() + total, written))
        return false;
    out.resize(total + written);
    return true;
}

} // namespace

// Pieces of any size give the one-call cipher in both directions, and the
// ciphertext has the length cipherSize() announces.
TEST(StreamCipher, PiecesGiveTheOneCallCipher)
{
    const std::unique_ptr<SessionKey> owned = keyFrom(7);
    const SessionKey& key = *owned;
    for (const size_t length : { size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(4099) }) {
        const std::vector<uint8_t> plain = pattern(length, static_cast<uint32_t>(length) + 1);
        const std::vector<uint8_t> expected = oneCall(true, key, plain);
        ASSERT_EQ(expected.size(), StreamCipher::cipherSize(length));
        for (const size_t piece : { size_t(1), size_t(15), size_t(16), size_t(17), size_t(1000) }) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", piece " << piece);
            std::vector<uint8_t> cipher;
            ASSERT_TRUE(inPieces(true, key, plain, piece, cipher));
            EXPECT_EQ(cipher, expected);
            std::vector<uint8_t> back;
            ASSERT_TRUE(inPieces(false, key, cipher, piece, back));
            EXPECT_EQ(back, plain);
        }
    }
}

// Decryption fails at the end for a wrong key or a cut ciphertext, whatever
// the pieces (the held-back last block is checked only then).
TEST(StreamCipher, AWrongKeyOrACutCiphertextFailsAtTheEnd)
{
    const std::vector<uint8_t> plain = pattern(1000, 9);
    const std::vector<uint8_t> cipher = oneCall(true, *keyFrom(1), plain);
    std::vector<uint8_t> out;
    // A wrong key passes the padding check by chance about once in 256
    // keys; these seeds do not.
    EXPECT_FALSE(inPieces(false, *keyFrom(2), cipher, 64, out));
    const std::vector<uint8_t> cut(cipher.begin(), cipher.end() - 5);
    EXPECT_FALSE(inPieces(false, *keyFrom(1), cut, 64, out));
    const std::vector<uint8_t> lastBlockGone(cipher.begin(), cipher.end() - 16);
    EXPECT_FALSE(inPieces(false, *keyFrom(1), lastBlockGone, 64, out));
}
