// The bytes a package is made of: the inner container and the ciphertext as
// earlier versions wrote them, and a package written by an earlier version
// that must keep opening.

#include "engine/support/PackageEngineFixture.h"

#include "core/Utf.h"
#include "certstore/CertItem.h"
#include "identity/IdentityBackup.h"

#include <openssl/evp.h>

using namespace PxaUtils;
using namespace PackageTest;

namespace {

std::string sha256Hex(const std::string& bytes)
{
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

std::string pattern(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

} // namespace

using PackageEngineFormat = PackageEngineTest;

TEST_F(PackageEngineFormat, InnerContainerAndCiphertextAreTheBytesOfEarlierVersions)
{
    // With the file name alone as stored name, the inner container depends on
    // nothing but the files: its bytes are pinned. A partial block, an empty
    // file and a whole number of copy blocks.
    const std::vector<Entry> entries = {{1, u"a.txt", pattern(5000)}, {1, u"b.bin", ""}, {1, u"c.bin", pattern(8192)}};
    std::vector<fs::path> files;
    for (const Entry& e : entries) {
        files.push_back(m_src / toUtf8(e.name));
        writeBytes(files.back(), e.data);
    }
    const fs::path package = m_work.path() / "p.pxa";
    ASSERT_TRUE(create(files, {&bob(), &alice()}, package, nullptr, PathModeFileName).ok());

    const Decrypted d = decryptBytes(bob(), package);
    EXPECT_EQ(d.inner, buildContainer(1, entries));
    EXPECT_EQ(sha256Hex(d.inner), "efbf69c63ce55afef5071bc2ec049049a4dac7cb003fd5085bc49b601c472000");
    // The ciphertext is AES-256-CBC of the whole inner container under the
    // package's own key and IV, in one call.
    EXPECT_EQ(d.ciphertext, aes256Cbc(true, d.key, d.iv, d.inner));
    EXPECT_EQ(d.ciphertext.size(), (d.inner.size() / 16 + 1) * 16);
}

TEST_F(PackageEngineFormat, APackageWrittenByAnEarlierVersionStillOpens)
{
    const fs::path data = fs::path(PXA_TEST_DATA) / "packages";
    CertItem identity;
    ASSERT_TRUE(IdentityBackup::restoreBackup(u16(data / "fixture-identity.p12"), "fixture", identity).ok());
    const ContactRecord owner(u"Fixture", u"", u"", u"", u"", u"", identity);

    ASSERT_TRUE(open(owner, data / "written-before-streaming.pxa", m_out).ok());
    const fs::path root = m_out / "tmp" / "pxa-fixture-src";
    EXPECT_EQ(filesBelow(m_out), (std::vector<std::string>{"tmp/pxa-fixture-src/café.txt",
        "tmp/pxa-fixture-src/data.bin", "tmp/pxa-fixture-src/docs/empty", "tmp/pxa-fixture-src/docs/readme.txt"}));
    EXPECT_EQ(readBytes(root / "docs" / "readme.txt"), "A package written before the streaming engine.\n");
    EXPECT_EQ(readBytes(root / "docs" / "empty"), "");
    EXPECT_EQ(readBytes(root / "café.txt"), "caf\xc3\xa9\n");
    EXPECT_EQ(readBytes(root / "data.bin"), pattern(5000));
    EXPECT_TRUE(tempLeftovers().empty());
}
