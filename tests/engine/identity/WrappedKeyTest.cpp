#include "engine/support/CertTestSupport.h"

#include "core/SystemError.h"
#include "identity/KeyContainer.h"
#include "identity/KeyWrappingStore.h"
#include "identity/WrappedKeyFile.h"
#include "engine/support/MemoryKeyring.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdlib>

using namespace PxaUtils;

namespace {

// True when the openssl command line reads a private key from `path` as DER
// or PEM.
bool opensslReadsKey(const std::filesystem::path& path)
{
    for (const char* form : {"DER", "PEM"}) {
        const std::string command = "openssl pkey -inform " + std::string(form) + " -in '" + path.string()
            + "' -passin pass: -noout >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0)
            return true;
    }
    return false;
}

} // namespace

TEST(WrappedKey, NewKeyIsWrappedAndOnlyTheKeyringOpensIt)
{
    CertTest::StoreHome home;
    CertTest::InstalledKeyring installed;
    bool createdPlain = true;
    Result<PrivateKey> made = KeyContainer::loadOrCreateKey(u"Ann", &createdPlain);
    ASSERT_TRUE(made) << made.error().code();
    const PrivateKey created = made.take();
    EXPECT_FALSE(createdPlain);
    const std::filesystem::path file = toUtf8(KeyContainer::containerFilePath(u"Ann"));
    EXPECT_EQ(CertTest::modeOf(file), 0600u);
    EXPECT_TRUE(KeyContainer::isWrapped(u"Ann"));
    EXPECT_FALSE(opensslReadsKey(file));
    ASSERT_EQ(installed.keyring->items.size(), 1u);
    EXPECT_EQ(installed.keyring->items.begin()->first.rfind(file.filename().string() + "@", 0), 0u);

    Result<PrivateKey> read = KeyContainer::loadKey(u"Ann");
    ASSERT_TRUE(read) << read.error().code();
    const PrivateKey loaded = read.take();
    EXPECT_EQ(EVP_PKEY_eq(loaded.get(), created.get()), 1);
    const PrivateKey again = KeyContainer::loadOrCreateKey(u"Ann").valueOr(PrivateKey());
    ASSERT_TRUE(again);
    EXPECT_EQ(EVP_PKEY_eq(again.get(), created.get()), 1);
    const PrivateKey clearPart = WrappedKeyFile::publicKey(CertTest::readBytes(file));
    ASSERT_TRUE(clearPart);
    EXPECT_EQ(EVP_PKEY_eq(clearPart.get(), created.get()), 1);
}

// A locked or absent keyring and a secret gone from the keyring are told
// apart; in both the file stays as it is and making the identity again
// refuses instead of replacing it.
TEST(WrappedKey, UnreachableSecretIsAClearErrorAndChangesNothing)
{
    CertTest::StoreHome home;
    CertTest::InstalledKeyring installed;
    ASSERT_TRUE(KeyContainer::loadOrCreateKey(u"Ann"));
    const std::filesystem::path file = toUtf8(KeyContainer::containerFilePath(u"Ann"));
    const std::vector<uint8_t> before = CertTest::readBytes(file);
    const auto item = *installed.keyring->items.begin();

    struct Case {
        const char* what;
        KeyWrappingStore::Result answer;
        bool secretKept;
        uint32_t code;
    };
    const Case cases[] = {
        {"locked keyring", KeyWrappingStore::Result::Unavailable, true, ErrorCode::KeyringUnavailable},
        {"secret removed", KeyWrappingStore::Result::Ok, false, ErrorCode::KeyringSecretMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        installed.keyring->answer = c.answer;
        if (!c.secretKept)
            installed.keyring->items.clear();
        EXPECT_EQ(KeyContainer::loadKey(u"Ann").error().code(), c.code);
        bool createdPlain = true;
        EXPECT_EQ(KeyContainer::loadOrCreateKey(u"Ann", &createdPlain).error().code(), c.code);
        EXPECT_FALSE(createdPlain);
        EXPECT_TRUE(KeyContainer::exists(u"Ann"));
        EXPECT_EQ(CertTest::readBytes(file), before);
        EXPECT_FALSE(systemMessage(c.code).empty());
    }
    KeyWrappingStore::install(nullptr);
    EXPECT_EQ(KeyContainer::loadKey(u"Ann").error().code(), ErrorCode::KeyringUnavailable);

    installed.keyring->answer = KeyWrappingStore::Result::Ok;
    installed.keyring->items.insert(item);
    KeyWrappingStore::install(installed.keyring);
    EXPECT_TRUE(KeyContainer::loadKey(u"Ann"));
}

TEST(WrappedKey, DamagedFileOrWrongSecretYieldsNoKey)
{
    WrappingKey secret {};
    secret.fill(7);
    const std::vector<uint8_t> good = WrappedKeyFile::wrap(CertTest::sharedKey(), secret);
    ASSERT_FALSE(good.empty());
    ASSERT_TRUE(WrappedKeyFile::unwrap(good, secret));

    WrappingKey wrongSecret = secret;
    wrongSecret[31] ^= 1;
    EXPECT_FALSE(WrappedKeyFile::unwrap(good, wrongSecret));

    // One flipped bit in each part: the public key length, the public key,
    // the nonce, the encrypted key and the tag.
    const size_t publicSize = size_t(good[8]) << 24 | size_t(good[9]) << 16 | size_t(good[10]) << 8 | good[11];
    for (const size_t offset : {size_t(11), size_t(40), 12 + publicSize + 3, 12 + publicSize + 20, good.size() - 1}) {
        SCOPED_TRACE(offset);
        std::vector<uint8_t> damaged = good;
        damaged[offset] ^= 0x01;
        EXPECT_FALSE(WrappedKeyFile::unwrap(damaged, secret));
    }
    for (const size_t size : {size_t(0), size_t(8), size_t(12), 12 + publicSize, good.size() - 1}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(WrappedKeyFile::unwrap(std::vector<uint8_t>(good.begin(), good.begin() + long(size)), secret));
    }
}

TEST(WrappedKey, WithoutKeyringANewKeyIsAPlainFile)
{
    CertTest::StoreHome home;
    bool createdPlain = false;
    ASSERT_TRUE(KeyContainer::loadOrCreateKey(u"Ann", &createdPlain));
    EXPECT_TRUE(createdPlain);
    EXPECT_FALSE(KeyContainer::isWrapped(u"Ann"));
    EXPECT_TRUE(opensslReadsKey(toUtf8(KeyContainer::containerFilePath(u"Ann"))));
}

// Plain to wrapped and back: the same key pair throughout, the file readable
// by openssl only while plain.
TEST(WrappedKey, ProtectionChangesBothWaysAndKeepsTheKey)
{
    CertTest::StoreHome home;
    const PrivateKey original = KeyContainer::loadOrCreateKey(u"Ann").valueOr(PrivateKey());
    ASSERT_TRUE(original);
    const std::filesystem::path file = toUtf8(KeyContainer::containerFilePath(u"Ann"));
    CertTest::InstalledKeyring installed;

    bool changed = false;
    ASSERT_TRUE(KeyContainer::changeProtection(u"Ann", KeyContainer::Protection::Keyring, &changed).ok());
    EXPECT_TRUE(changed);
    EXPECT_TRUE(KeyContainer::isWrapped(u"Ann"));
    EXPECT_FALSE(opensslReadsKey(file));
    EXPECT_EQ(CertTest::modeOf(file), 0600u);
    EXPECT_EQ(installed.keyring->items.size(), 1u);
    const PrivateKey wrapped = KeyContainer::loadKey(u"Ann").valueOr(PrivateKey());
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(EVP_PKEY_eq(wrapped.get(), original.get()), 1);

    // Asked again, the key and its secret stay as they are.
    const std::vector<uint8_t> before = CertTest::readBytes(file);
    ASSERT_TRUE(KeyContainer::changeProtection(u"Ann", KeyContainer::Protection::Keyring, &changed).ok());
    EXPECT_FALSE(changed);
    EXPECT_EQ(CertTest::readBytes(file), before);

    ASSERT_TRUE(KeyContainer::changeProtection(u"Ann", KeyContainer::Protection::Plain, &changed).ok());
    EXPECT_TRUE(changed);
    EXPECT_FALSE(KeyContainer::isWrapped(u"Ann"));
    EXPECT_TRUE(opensslReadsKey(file));
    EXPECT_EQ(CertTest::modeOf(file), 0600u);
    const PrivateKey plain = KeyContainer::loadKey(u"Ann").valueOr(PrivateKey());
    ASSERT_TRUE(plain);
    EXPECT_EQ(EVP_PKEY_eq(plain.get(), original.get()), 1);
}

// A keyring that does not answer changes nothing either way, and a plain
// file is never wrapped with a secret the keyring did not keep.
TEST(WrappedKey, ProtectionChangeWithoutAKeyringChangesNothing)
{
    CertTest::StoreHome home;
    CertTest::InstalledKeyring installed;
    ASSERT_TRUE(KeyContainer::loadOrCreateKey(u"Wrapped"));
    KeyWrappingStore::install(nullptr);
    ASSERT_TRUE(KeyContainer::loadOrCreateKey(u"Plain"));
    KeyWrappingStore::install(installed.keyring);
    installed.keyring->answer = KeyWrappingStore::Result::Unavailable;

    struct Case {
        const char16_t* name;
        KeyContainer::Protection to;
    };
    for (const Case& c : {Case {u"Plain", KeyContainer::Protection::Keyring}, Case {u"Wrapped", KeyContainer::Protection::Plain}}) {
        SCOPED_TRACE(toUtf8(c.name));
        const std::filesystem::path file = toUtf8(KeyContainer::containerFilePath(c.name));
        const std::vector<uint8_t> before = CertTest::readBytes(file);
        bool changed = true;
        EXPECT_EQ(KeyContainer::changeProtection(c.name, c.to, &changed).code(), ErrorCode::KeyringUnavailable);
        EXPECT_FALSE(changed);
        EXPECT_EQ(CertTest::readBytes(file), before);
    }
    // A keyring that takes the secret but gives back another one.
    installed.keyring->answer = KeyWrappingStore::Result::Ok;
    struct Forgetful final : KeyWrappingStore {
        bool stored = false;
        Result store(const std::string&, const WrappingKey&) override
        {
            stored = true;
            return Result::Ok;
        }
        Result lookup(const std::string&, WrappingKey& secret) override
        {
            secret.fill(0);
            return stored ? Result::Ok : Result::NotFound;
        }
        Result remove(const std::string&) override { return Result::Ok; }
    };
    KeyWrappingStore::install(std::make_shared<Forgetful>());
    EXPECT_EQ(KeyContainer::changeProtection(u"Plain", KeyContainer::Protection::Keyring).code(),
        ErrorCode::KeyringUnavailable);
    EXPECT_FALSE(KeyContainer::isWrapped(u"Plain"));
}

// One keyring, two data homes with the same owner name: a different key pair
// gets a secret of its own, and a copy of the same key pair shares the
// secret, so neither home's change ever locks the other out.
TEST(WrappedKey, TwoDataHomesNeverTakeEachOthersSecret)
{
    CertTest::InstalledKeyring installed;
    CertTest::StoreHome first;
    const PrivateKey original = KeyContainer::loadOrCreateKey(u"Ann").valueOr(PrivateKey());
    ASSERT_TRUE(original);
    {
        CertTest::StoreHome other;
        ASSERT_TRUE(KeyContainer::loadOrCreateKey(u"Ann"));
        EXPECT_EQ(installed.keyring->items.size(), 2u);
    }
    {
        // The same key pair (a backup restored twice), plain, then wrapped
        // and unwrapped in a home of its own.
        CertTest::StoreHome copy;
        ASSERT_TRUE(KeyContainer::saveKey(u"Ann", original.get(), KeyContainer::Protection::Plain).ok());
        ASSERT_TRUE(KeyContainer::changeProtection(u"Ann", KeyContainer::Protection::Keyring).ok());
        ASSERT_TRUE(KeyContainer::changeProtection(u"Ann", KeyContainer::Protection::Plain).ok());
        EXPECT_EQ(installed.keyring->items.size(), 2u);
    }
    const PrivateKey again = KeyContainer::loadKey(u"Ann").valueOr(PrivateKey());
    ASSERT_TRUE(again);
    EXPECT_EQ(EVP_PKEY_eq(again.get(), original.get()), 1);
}
