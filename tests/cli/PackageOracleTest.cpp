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

#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/wait.h>

using CliTest::Outcome;

namespace {

using namespace CliTest::PackageBytes;

constexpr size_t Block = 16;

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
            const std::filesystem::path package = work() / "changed.pxa";
            CertTest::writeBytes(package, [&] {
                const Bytes bytes = packageOf(changed);
                return std::string(bytes.begin(), bytes.end());
            }());
            const std::filesystem::path destination = work() / "out";
            std::filesystem::remove_all(destination);
            std::filesystem::create_directories(destination);
            const Outcome opened = decryptProgram(package, destination);
            EXPECT_EQ(opened.status, 1);
            EXPECT_EQ(opened.err, "parcelix-cli: error: This file is not a valid Parcelix package file.\n");
            if (first) {
                EXPECT_EQ(opened.status, first->status);
                EXPECT_EQ(opened.err, first->err);
            } else {
                first = opened;
            }
            EXPECT_TRUE(std::filesystem::is_empty(destination));
        }
    }
}

} // namespace
