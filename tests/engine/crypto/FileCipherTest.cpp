#include "core/FileIo.h"
#include "core/Utf.h"
#include "crypto/FileCipher.h"
#include "crypto/SessionKey.h"

#include "engine/support/EnvelopePeer.h"
#include "engine/support/TestFolder.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace PxaUtils;
using peer::hex;
using peer::pattern;
using peer::readBytes;
using peer::run;
using peer::writeBytes;
namespace fs = std::filesystem;

namespace {

std::u16string u16(const fs::path& p)
{
    return fromUtf8(p.string());
}

struct Report {
    uint32_t operation;
    uint64_t total;
    uint64_t done;
    bool operator==(const Report&) const = default;
};

// Records every report; answers false from report number `stopAt` (1-based) on.
struct Recorder {
    std::vector<Report> reports;
    size_t stopAt = 0;
    UserParameter parameter;

    static bool callback(uint32_t operation, uint64_t total, uint64_t done, UserParameter* userParameter)
    {
        Recorder* self = current;
        EXPECT_EQ(userParameter, &self->parameter);
        self->reports.push_back({ operation, total, done });
        return self->stopAt == 0 || self->reports.size() < self->stopAt;
    }
    FileCipher cipher()
    {
        current = this;
        return FileCipher(&Recorder::callback, &parameter);
    }
    static inline Recorder* current = nullptr;
};

std::unique_ptr<SessionKey> fixedKey(uint8_t seed)
{
    auto key = std::make_unique<SessionKey>();
    const std::vector<uint8_t> k = pattern(32, seed);
    const std::vector<uint8_t> iv = pattern(16, seed + 100);
    key->setKey(k.data());
    key->setIv(iv.data());
    return key;
}

std::string opensslEnc(const SessionKey& key, const fs::path& in, const fs::path& out, bool decrypt)
{
    return std::string("openssl enc -aes-256-cbc ") + (decrypt ? "-d " : "") + "-K " + hex(key.key(), 32) + " -iv "
        + hex(key.iv(), 16) + " -in " + in.string() + " -out " + out.string();
}

} // namespace

// The ciphertext is AES-256-CBC of the whole input in one call, whatever the
// piece and block boundaries, and both directions agree with openssl enc.
TEST(FileCipher, MatchesOpensslEncInBothDirections)
{
    TestFolder tmp;
    const auto key = fixedKey(7);
    const FileCipher cipher;
    const size_t mib = 1024 * 1024;
    for (size_t size : { size_t(1), size_t(16), size_t(32), size_t(991), size_t(992), size_t(993), size_t(3 * 992),
             size_t(992 * 1024), size_t(992 * 1024 + 1), size_t(5 * mib + 7) }) {
        SCOPED_TRACE(size);
        const fs::path plain = tmp.path() / "plain", ours = tmp.path() / "ours", theirs = tmp.path() / "theirs",
                       back = tmp.path() / "back", fromTheirs = tmp.path() / "fromTheirs";
        const std::vector<uint8_t> input = pattern(size, static_cast<uint32_t>(size));
        writeBytes(plain, input);

        ASSERT_TRUE(cipher.encryptFile(u16(plain), u16(ours), *key));
        ASSERT_EQ(run(opensslEnc(*key, plain, theirs, false)), 0);
        const std::vector<uint8_t> ciphertext = readBytes(ours);
        EXPECT_EQ(ciphertext.size(), (size / 16 + 1) * 16);
        EXPECT_TRUE(ciphertext == readBytes(theirs));

        ASSERT_TRUE(cipher.decryptFile(u16(theirs), u16(fromTheirs), *key));
        EXPECT_TRUE(readBytes(fromTheirs) == input);
        ASSERT_EQ(run(opensslEnc(*key, ours, back, true)), 0);
        EXPECT_TRUE(readBytes(back) == input);
    }
}

// One report per 992-byte piece, with the values a piece-by-piece loop gives:
// encryption counts ciphertext written (the final piece adds the padding);
// decryption holds back the latest block until the final piece.
TEST(FileCipher, ReportsOnePerPieceWithPieceWiseValues)
{
    TestFolder tmp;
    const auto key = fixedKey(3);
    struct Case {
        size_t plainSize;
        std::vector<uint64_t> encrypted; // done values of the Encrypting reports
        std::vector<uint64_t> decrypted; // done values of the Decrypting reports
    };
    const Case cases[] = {
        { 1, { 16 }, { 1 } },
        { 32, { 48 }, { 32 } },
        { 991, { 992 }, { 976, 991 } },         // ciphertext of exactly one piece: final piece is empty
        { 992, { 992, 1008 }, { 976, 992 } },   // one full piece, then a final empty piece
        { 2976, { 992, 1984, 2976, 2992 }, { 976, 1968, 2960, 2976 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plainSize);
        const fs::path plain = tmp.path() / "p", enc = tmp.path() / "e", dec = tmp.path() / "d";
        writeBytes(plain, pattern(c.plainSize));
        const uint64_t cipherSize = (c.plainSize / 16 + 1) * 16;

        Recorder encrypting;
        ASSERT_TRUE(encrypting.cipher().encryptFile(u16(plain), u16(enc), *key));
        std::vector<Report> expected;
        for (uint64_t done : c.encrypted)
            expected.push_back({ Encrypting, c.plainSize, done });
        EXPECT_EQ(encrypting.reports, expected);

        Recorder decrypting;
        ASSERT_TRUE(decrypting.cipher().decryptFile(u16(enc), u16(dec), *key));
        expected.clear();
        for (uint64_t done : c.decrypted)
            expected.push_back({ Decrypting, cipherSize, done });
        EXPECT_EQ(decrypting.reports, expected);
    }
}

// Across the large read blocks the reports still come once per piece, in order.
TEST(FileCipher, ReportsStayPieceWiseAcrossLargeBlocks)
{
    TestFolder tmp;
    const auto key = fixedKey(4);
    const size_t size = 3 * 1024 * 1024 + 123;
    const fs::path plain = tmp.path() / "p", enc = tmp.path() / "e", dec = tmp.path() / "d";
    writeBytes(plain, pattern(size));
    const uint64_t cipherSize = (size / 16 + 1) * 16;

    Recorder encrypting;
    ASSERT_TRUE(encrypting.cipher().encryptFile(u16(plain), u16(enc), *key));
    const size_t pieces = size / 992;
    ASSERT_EQ(encrypting.reports.size(), pieces + 1);
    for (size_t i = 0; i < pieces; ++i)
        ASSERT_EQ(encrypting.reports[i], (Report { Encrypting, size, (i + 1) * 992 })) << i;
    EXPECT_EQ(encrypting.reports.back(), (Report { Encrypting, size, cipherSize }));

    Recorder decrypting;
    ASSERT_TRUE(decrypting.cipher().decryptFile(u16(enc), u16(dec), *key));
    const size_t cipherPieces = cipherSize / 992;
    ASSERT_EQ(decrypting.reports.size(), cipherPieces + 1);
    for (size_t i = 0; i < cipherPieces; ++i)
        ASSERT_EQ(decrypting.reports[i], (Report { Decrypting, cipherSize, (i + 1) * 992 - 16 })) << i;
    EXPECT_EQ(decrypting.reports.back(), (Report { Decrypting, cipherSize, size }));
}

TEST(FileCipher, StopThroughTheCallback)
{
    TestFolder tmp;
    const auto key = fixedKey(5);
    const fs::path plain = tmp.path() / "p", enc = tmp.path() / "e", dec = tmp.path() / "d";
    writeBytes(plain, pattern(2 * 1024 * 1024));
    const FileCipher quiet;
    ASSERT_TRUE(quiet.encryptFile(u16(plain), u16(enc), *key));

    for (size_t stopAt : { size_t(1), size_t(1500), size_t(2115) }) { // first, mid-block, final report
        SCOPED_TRACE(stopAt);
        const fs::path out = tmp.path() / "stopped";
        Recorder encrypting;
        encrypting.stopAt = stopAt;
        EXPECT_FALSE(encrypting.cipher().encryptFile(u16(plain), u16(out), *key));
        EXPECT_EQ(encrypting.reports.size(), stopAt);
        EXPECT_FALSE(fs::exists(out)) << "a stopped encryption leaves no partial ciphertext";

        Recorder decrypting;
        decrypting.stopAt = stopAt;
        EXPECT_FALSE(decrypting.cipher().decryptFile(u16(enc), u16(dec), *key));
        EXPECT_EQ(decrypting.reports.size(), stopAt);
        EXPECT_TRUE(fs::exists(dec)) << "the caller owns and deletes a partial plaintext";
    }
}

TEST(FileCipher, RefusesWhatItCannotProcess)
{
    TestFolder tmp;
    const auto key = fixedKey(6);
    const FileCipher cipher;
    const fs::path empty = tmp.path() / "empty", out = tmp.path() / "out", plain = tmp.path() / "plain",
                   enc = tmp.path() / "enc";
    writeBytes(empty, {});
    writeBytes(out, { 1, 2, 3 });
    EXPECT_FALSE(cipher.encryptFile(u16(empty), u16(out), *key));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(cipher.decryptFile(u16(empty), u16(out), *key));
    EXPECT_FALSE(cipher.encryptFile(u16(tmp.path() / "missing"), u16(out), *key));
    EXPECT_FALSE(cipher.encryptFile(u16(empty), u16(tmp.path() / "no" / "folder"), *key));

    writeBytes(plain, pattern(5000));
    ASSERT_TRUE(cipher.encryptFile(u16(plain), u16(enc), *key));
    const auto other = fixedKey(60);
    EXPECT_FALSE(cipher.decryptFile(u16(enc), u16(out), *other)) << "another key fails the padding check";

    std::vector<uint8_t> damaged = readBytes(enc);
    damaged.pop_back(); // no longer whole blocks
    writeBytes(enc, damaged);
    EXPECT_FALSE(cipher.decryptFile(u16(enc), u16(out), *key));
    damaged.resize(damaged.size() - 15);
    damaged.back() ^= 0x55; // whole blocks, broken padding
    writeBytes(enc, damaged);
    EXPECT_FALSE(cipher.decryptFile(u16(enc), u16(out), *key));
}

TEST(FileCipher, SessionKeysAreFreshAndCarryTheirIv)
{
    const FileCipher cipher;
    const auto a = cipher.generateSessionKey(true);
    const auto b = cipher.generateSessionKey(true);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->hasIv());
    EXPECT_NE(hex(a->key(), 32), hex(b->key(), 32));
    EXPECT_NE(hex(a->iv(), 16), hex(b->iv(), 16));
    const auto bare = cipher.generateSessionKey(false);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->hasIv());
    const std::vector<uint8_t> iv = pattern(16);
    ASSERT_TRUE(cipher.setIv(*bare, iv.data()));
    EXPECT_EQ(hex(bare->iv(), 16), hex(iv.data(), 16));
}

// The digest covers the file from the handle's position to its end.
TEST(FileCipher, DigestFromTheCurrentPositionMatchesOpenssl)
{
    TestFolder tmp;
    const fs::path file = tmp.path() / "f", tail = tmp.path() / "tail", printed = tmp.path() / "md5";
    const std::vector<uint8_t> bytes = pattern(5000);
    writeBytes(file, bytes);
    writeBytes(tail, std::vector<uint8_t>(bytes.begin() + 20, bytes.end()));
    ASSERT_EQ(run("openssl dgst -md5 -r " + tail.string() + " > " + printed.string()), 0);

    FileHandle handle;
    ASSERT_TRUE(handle.open(u16(file), FileDisposition::OpenExisting, FileAccess::Read, FileShare::Read));
    ASSERT_TRUE(seekTo(handle.handle(), 20));
    Recorder hashing;
    hashing.cipher();
    const auto digest = FileCipher::fileDigest(handle.handle(), &Recorder::callback, &hashing.parameter);
    ASSERT_TRUE(digest);
    EXPECT_EQ(hex(digest->data(), 16), peer::readText(printed).substr(0, 32));
    ASSERT_FALSE(hashing.reports.empty());
    EXPECT_EQ(hashing.reports.back(), (Report { Hashing, 5000, 4980 }));

    ASSERT_TRUE(seekTo(handle.handle(), 0));
    Recorder stopping;
    stopping.stopAt = 1;
    stopping.cipher();
    EXPECT_FALSE(FileCipher::fileDigest(handle.handle(), &Recorder::callback, &stopping.parameter));
}

// A write that fails part-way (here a file-size limit) leaves no ciphertext.
TEST(FileCipher, FailedWriteLeavesNoPartialCiphertext)
{
    TestFolder tmp;
    const auto key = fixedKey(8);
    const fs::path plain = tmp.path() / "p", enc = tmp.path() / "e";
    writeBytes(plain, pattern(3 * 1024 * 1024));

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    limited.rlim_cur = 1024 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool encrypted = FileCipher().encryptFile(u16(plain), u16(enc), *key);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(encrypted);
    EXPECT_FALSE(fs::exists(enc));
}
