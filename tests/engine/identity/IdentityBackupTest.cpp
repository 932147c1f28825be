#include "engine/support/IdentityBackupSupport.h"

#include "contacts/ContactRecord.h"
#include "core/SystemError.h"
#include "certstore/CertStore.h"
#include "identity/IdentityBackup.h"
#include "identity/KeyContainer.h"
#include "engine/support/MemoryKeyring.h"
#include "package/FileSet.h"
#include "package/PackageEngine.h"
#include "identity/CertificateKey.h"
#include "identity/IdentityCertificate.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <unistd.h>

using namespace PxaUtils;
using namespace BackupTest;
namespace fs = std::filesystem;

namespace {

constexpr char Passphrase[] = "correct horse battery";

class IdentityBackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KeyContainer::acquireContext());
        m_identity = makeIdentity(u"Ann Example");
        m_backup = m_work.path() / "ann.p12";
        ASSERT_TRUE(IdentityBackup::writeBackup(m_backup.u16string(), m_identity.certificate(), u"Ann Example",
            Passphrase).ok());
    }

    TestFolder m_work;
    CertTest::StoreHome m_home;
    CertItem m_identity;
    fs::path m_backup;
};

// A file of our own making in PKCS#12 that holds the certificate alone.
fs::path certificateOnlyBackup(const fs::path& folder, const CertRef& certificate)
{
    const fs::path der = folder / "cert.der";
    const std::vector<uint8_t> bytes = certificate.der();
    CertTest::writeBytes(der, std::string(bytes.begin(), bytes.end()));
    const fs::path pem = folder / "cert.pem";
    const fs::path out = folder / "cert-only.p12";
    EXPECT_EQ(runCommand("openssl x509 -inform DER -in " + shellQuoted(der) + " -out " + shellQuoted(pem)).status, 0);
    EXPECT_EQ(runCommand("openssl pkcs12 -export -nokeys -in " + shellQuoted(pem) + " -passout pass:'"
                  + std::string(Passphrase) + "' -out " + shellQuoted(out))
                  .status,
        0);
    return out;
}

} // namespace

TEST_F(IdentityBackupTest, OpensslReadsTheBackupWithThePassphraseOnly)
{
    EXPECT_EQ(CertTest::modeOf(m_backup), 0600u);
    const CommandResult info = runCommand("openssl pkcs12 -info -nokeys -in " + shellQuoted(m_backup)
        + " -passin pass:'" + Passphrase + "'");
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("MAC: sha256"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Iteration " + std::to_string(IdentityBackup::Iterations)), std::string::npos);
    EXPECT_NE(info.output.find("PBKDF2"), std::string::npos);
    EXPECT_NE(info.output.find("AES-256-CBC"), std::string::npos);
    EXPECT_NE(info.output.find("friendlyName: Ann Example"), std::string::npos);
    EXPECT_NE(info.output.find("CN = Ann Example"), std::string::npos);
    EXPECT_NE(info.output.find("BEGIN CERTIFICATE"), std::string::npos);

    // The key inside is the identity's own.
    const CommandResult key = runCommand("openssl pkcs12 -nocerts -nodes -in " + shellQuoted(m_backup)
        + " -passin pass:'" + Passphrase + "' | openssl pkey -pubout");
    const CommandResult expected = runCommand("openssl pkey -inform DER -in "
        + shellQuoted(PxaUtils::toUtf8(KeyContainer::containerFilePath(u"Ann Example"))) + " -pubout");
    EXPECT_EQ(key.output, expected.output);

    EXPECT_NE(runCommand("openssl pkcs12 -info -nokeys -in " + shellQuoted(m_backup) + " -passin pass:").status, 0);
    EXPECT_NE(runCommand("openssl pkcs12 -info -nokeys -in " + shellQuoted(m_backup) + " -passin pass:wrong").status, 0);
}

TEST_F(IdentityBackupTest, WritingRefusesWhatCannotMakeABackup)
{
    const fs::path target = m_work.path() / "refused.p12";
    EXPECT_EQ(IdentityBackup::writeBackup(target.u16string(), m_identity.certificate(), u"Ann", "").code(),
        ErrorCode::InvalidParameter);
    // A contact's certificate has no private key here.
    const CertRef contact = CertTest::makeCertificate("Bob", 7);
    EXPECT_EQ(IdentityBackup::writeBackup(target.u16string(), contact, u"Bob", Passphrase).code(), ErrorCode::NteNoKey);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(IdentityBackupTest, RestoreInAFreshHomeOpensAPackageMadeBefore)
{
    const fs::path source = m_work.path() / "report.txt";
    CertTest::writeBytes(source, "quarterly figures\n");
    const fs::path package = m_work.path() / "report.pxa";
    {
        const ContactRecord owner(u"Ann Example", u"", u"", u"", u"", u"", m_identity);
        PackageEngine engine(owner);
        FileSet files;
        files.insert(source.u16string());
        engine.setFiles(files);
        engine.setRecipients({&owner});
        engine.setPackagePath(package.u16string());
        ASSERT_TRUE(engine.createPackage().ok());
    }

    CertTest::StoreHome fresh;
    CertItem restored;
    ASSERT_TRUE(IdentityBackup::restoreBackup(m_backup.u16string(), Passphrase, restored).ok());
    EXPECT_EQ(restored.name(), u"Ann Example");
    EXPECT_TRUE(restored.certificate().sameCertificate(m_identity.certificate()));
    const CertRef stored = CertStore::findInStore(restored.certificate());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored.properties().description, CertStore::IdentityDescription);
    EXPECT_EQ(stored.properties().friendlyName, CertStore::IdentityFriendlyName);
    EXPECT_EQ(stored.properties().keyContainer, u"Ann Example");
    EXPECT_TRUE(CertStore::hasPrivateKey(stored));
    EXPECT_EQ(CertTest::modeOf(PxaUtils::toUtf8(KeyContainer::containerFilePath(u"Ann Example"))), 0600u);

    // A second restore finds the same key in place and keeps it.
    CertItem again;
    EXPECT_TRUE(IdentityBackup::restoreBackup(m_backup.u16string(), Passphrase, again).ok());

    const ContactRecord owner(u"Ann Example", u"", u"", u"", u"", u"", restored);
    PackageEngine engine(owner);
    const fs::path out = fresh.path() / "out";
    fs::create_directories(out);
    engine.setPackagePath(package.u16string());
    engine.setDestinationFolder(out.u16string());
    ASSERT_TRUE(engine.openPackage().ok());
    const std::vector<uint8_t> extracted = CertTest::readBytes(out / "report.txt");
    EXPECT_EQ(std::string(extracted.begin(), extracted.end()), "quarterly figures\n");
}

TEST_F(IdentityBackupTest, FailedRestoresChangeNothingOnDisk)
{
    const std::vector<uint8_t> good = CertTest::readBytes(m_backup);
    const fs::path damaged = m_work.path() / "damaged.p12";
    std::string bytes(good.begin(), good.end());
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
    CertTest::writeBytes(damaged, bytes);
    const fs::path truncated = m_work.path() / "truncated.p12";
    CertTest::writeBytes(truncated, std::string(good.begin(), good.begin() + static_cast<long>(good.size() / 3)));
    const fs::path notBackup = m_work.path() / "notes.p12";
    CertTest::writeBytes(notBackup, "just some notes\n");
    const fs::path empty = m_work.path() / "empty.p12";
    CertTest::writeBytes(empty, "");
    const fs::path keyless = certificateOnlyBackup(m_work.path(), m_identity.certificate());
    // The integrity check's round count is the file's last field; one that
    // asks for millions of rounds is refused before any round runs.
    std::string endless(good.begin(), good.end());
    static_assert(IdentityBackup::Iterations >= 0x8000 && IdentityBackup::Iterations < 0x800000);
    const char rounds[] = {0x02, 0x03, static_cast<char>(IdentityBackup::Iterations >> 16),
        static_cast<char>((IdentityBackup::Iterations >> 8) & 0xFF), static_cast<char>(IdentityBackup::Iterations & 0xFF)};
    ASSERT_EQ(endless.substr(endless.size() - 5), std::string(rounds, 5));
    endless.replace(endless.size() - 3, 3, "\x7F\xFF\xFF");
    const fs::path slow = m_work.path() / "endless.p12";
    CertTest::writeBytes(slow, endless);

    struct Case {
        const char* what;
        fs::path file;
        std::string passphrase;
        uint32_t code;
    };
    const std::vector<Case> cases = {
        {"wrong passphrase", m_backup, "correct horse battery!", ErrorCode::InvalidPassword},
        {"empty passphrase", m_backup, "", ErrorCode::InvalidPassword},
        // A flipped byte inside the encrypted part fails the integrity check,
        // which cannot tell it from a wrong passphrase.
        {"damaged file", damaged, Passphrase, 0},
        {"truncated file", truncated, Passphrase, ErrorCode::BadFormat},
        {"not a backup", notBackup, Passphrase, ErrorCode::BadFormat},
        {"empty file", empty, Passphrase, ErrorCode::BadFormat},
        {"missing file", m_work.path() / "missing.p12", Passphrase, ErrorCode::FileNotFound},
        {"no private key", keyless, Passphrase, ErrorCode::NteNoKey},
        {"endless integrity check", slow, Passphrase, ErrorCode::BadFormat},
    };

    CertTest::StoreHome fresh;
    fs::create_directories(fresh.data() / "Parcelix");
    CertTest::writeBytes(fresh.data() / "Parcelix" / "PxaCfg.xml", "<Settings/>");
    const auto before = treeOf(fresh.path());
    for (const Case& c : cases) {
        CertItem restored;
        const ErrorInfo result = IdentityBackup::restoreBackup(c.file.u16string(), c.passphrase, restored);
        EXPECT_FALSE(result.ok()) << c.what;
        if (c.code != 0)
            EXPECT_EQ(result.code(), c.code) << c.what;
        EXPECT_FALSE(restored.certificate()) << c.what;
        EXPECT_EQ(treeOf(fresh.path()), before) << c.what;
    }
}

TEST_F(IdentityBackupTest, RestoreNeverReplacesAnotherKeyOfTheSameName)
{
    CertTest::StoreHome fresh;
    // Another key pair already filed under the owner's name.
    EVP_PKEY* other = EVP_RSA_gen(1024);
    ASSERT_NE(other, nullptr);
    unsigned char* der = nullptr;
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(other);
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
    PKCS8_PRIV_KEY_INFO_free(info);
    EVP_PKEY_free(other);
    const fs::path keyPath = PxaUtils::toUtf8(KeyContainer::containerFilePath(u"Ann Example"));
    fs::create_directories(keyPath.parent_path());
    CertTest::writeBytes(keyPath, std::string(reinterpret_cast<char*>(der), static_cast<size_t>(length)));
    OPENSSL_free(der);
    // Private, as the program keeps them (loading a key tightens looser modes).
    fs::permissions(keyPath.parent_path(), fs::perms::owner_all);
    fs::permissions(keyPath, fs::perms::owner_read | fs::perms::owner_write);

    const auto before = treeOf(fresh.path());
    CertItem restored;
    EXPECT_EQ(IdentityBackup::restoreBackup(m_backup.u16string(), Passphrase, restored).code(), ErrorCode::AlreadyExists);
    EXPECT_EQ(treeOf(fresh.path()), before);
}

// Where a keyring runs, a restored key is wrapped; a wrapped key whose secret
// the keyring lost is written again from the backup, and the key pair a
// backup made from a wrapped key holds is the same.
TEST_F(IdentityBackupTest, WithAKeyringTheRestoredKeyIsWrappedAndALostSecretMended)
{
    CertTest::StoreHome fresh;
    CertTest::InstalledKeyring installed;
    IdentityBackup::OpenedBackup backup;
    ASSERT_TRUE(backup.open(m_backup.u16string(), Passphrase).ok());
    ASSERT_TRUE(backup.restore().ok());
    EXPECT_FALSE(backup.keyStoredPlain());
    EXPECT_TRUE(KeyContainer::isWrapped(u"Ann Example"));
    const CertRef stored = CertStore::findInStore(backup.identity().certificate());
    ASSERT_TRUE(CertStore::privateKeyFor(stored));

    // A backup of the wrapped key restores the same key pair.
    const fs::path again = m_work.path() / "again.p12";
    ASSERT_TRUE(IdentityBackup::writeBackup(again.u16string(), stored, u"Ann Example", Passphrase).ok());
    installed.keyring->items.clear();
    EXPECT_TRUE(CertStore::privateKeyFor(stored).error().is(ErrorCode::KeyringSecretMissing));
    EXPECT_EQ(IdentityBackup::writeBackup((m_work.path() / "none.p12").u16string(), stored, u"Ann Example", Passphrase)
                  .code(),
        ErrorCode::KeyringSecretMissing);

    // Only the backup of the identity itself is told to mend the lost key.
    IdentityBackup::OpenedBackup mending;
    ASSERT_TRUE(mending.open(again.u16string(), Passphrase).ok());
    EXPECT_TRUE(mending.restoresLostKeyOf(u"Ann Example"));
    EXPECT_FALSE(mending.restoresLostKeyOf(u"Bob Example"));

    CertItem restored;
    ASSERT_TRUE(IdentityBackup::restoreBackup(again.u16string(), Passphrase, restored).ok());
    EXPECT_TRUE(KeyContainer::isWrapped(u"Ann Example"));
    EXPECT_FALSE(mending.restoresLostKeyOf(u"Ann Example"));
    const PrivateKey key = CertStore::privateKeyFor(stored).valueOr(PrivateKey());
    ASSERT_TRUE(key);
    EXPECT_EQ(X509_check_private_key(m_identity.certificate().x509(), key.get()), 1);

    // A keyring that is only locked keeps the wrapped file as it is.
    const std::vector<uint8_t> before = CertTest::readBytes(PxaUtils::toUtf8(KeyContainer::containerFilePath(u"Ann Example")));
    installed.keyring->answer = KeyWrappingStore::Result::Unavailable;
    EXPECT_TRUE(IdentityBackup::restoreBackup(again.u16string(), Passphrase, restored).ok());
    EXPECT_EQ(CertTest::readBytes(PxaUtils::toUtf8(KeyContainer::containerFilePath(u"Ann Example"))), before);
}
