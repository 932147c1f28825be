// Packages signed by their sender: the outcomes by the contact store,
// unsigned packages, a key that is not at hand, tampering, the required
// signature and the signer shown before opening.

#include "engine/support/CertTestSupport.h"
#include "engine/support/MemoryKeyring.h"
#include "engine/support/PackageEngineFixture.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "certstore/CertItem.h"
#include "certstore/CertStore.h"
#include "identity/KeyContainer.h"
#include "crypto/SessionKey.h"
#include "package/PackageInfo.h"
#include "package/SignatureEntry.h"
#include "identity/IdentityCertificate.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <ctime>
#include <functional>

using namespace PxaUtils;
using namespace PackageTest;

namespace {

std::string randomBytes(size_t size)
{
    std::string bytes(size, '\0');
    EXPECT_EQ(RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(size)), 1);
    return bytes;
}

std::string sha256(const std::string& bytes)
{
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), length);
}

// The tree digest of bytes, computed here in one piece: SHA-256 of the list
// of the SHA-256 digests of each 1 MiB block.
Sha256Digest treeDigestOf(const std::string& bytes)
{
    std::string list;
    for (size_t at = 0; at < bytes.size(); at += 1024 * 1024)
        list += sha256(bytes.substr(at, 1024 * 1024));
    const std::string root = sha256(list);
    Sha256Digest digest {};
    std::copy(root.begin(), root.end(), digest.begin());
    return digest;
}

Sha256Digest digestOf(const std::string& bytes)
{
    return sha256Of(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

class PackageSignatureTest : public PackageEngineTest {
protected:
    struct Made {
        ErrorInfo result;
        bool packageSigned = false;
        std::u16string notice;
    };
    struct Opened {
        ErrorInfo result;
        SignatureOutcome outcome;
        Recorder recorder;
    };

    void SetUp() override
    {
        PackageEngineTest::SetUp();
        writeBytes(m_src / "a.txt", "alpha\n");
        // Three tree blocks, the last one short, and a block edge inside a file.
        writeBytes(m_src / "sub" / "big.bin", randomBytes(2 * 1024 * 1024 + 12345));
    }

    Made make(const ContactRecord& sender, const std::vector<const ContactRecord*>& recipients,
        const fs::path& package, bool sign = true)
    {
        PackageEngine engine(sender);
        FileSet set;
        set.insert(u16(m_src / "a.txt"));
        set.insert(u16(m_src / "sub" / "big.bin"));
        engine.setFiles(set);
        engine.setPackagePath(u16(package));
        engine.setRecipients(recipients);
        engine.setSigning(sign);
        Made made;
        made.result = engine.createPackage();
        made.packageSigned = engine.packageSigned();
        made.notice = engine.signingNotice();
        return made;
    }

    std::unique_ptr<Opened> openAs(const ContactRecord& owner, const fs::path& package, const fs::path& destination,
        bool require = false)
    {
        auto opened = std::make_unique<Opened>();
        fs::create_directories(destination);
        PackageEngine engine(owner);
        engine.setPackagePath(u16(package));
        engine.setDestinationFolder(u16(destination));
        engine.setRequireContactSignature(require);
        opened->recorder.attach(engine);
        opened->result = engine.openPackage();
        opened->outcome = engine.signatureOutcome();
        return opened;
    }

    // The session key of a package, opened as `owner`.
    std::unique_ptr<SessionKey> sessionKeyOf(const ContactRecord& owner, const fs::path& package)
    {
        const Decrypted decrypted = decryptBytes(owner, package);
        auto key = std::make_unique<SessionKey>();
        key->setKey(reinterpret_cast<const uint8_t*>(decrypted.key.data()));
        key->setIv(reinterpret_cast<const uint8_t*>(decrypted.iv.data()));
        return key;
    }

    static std::vector<uint8_t> identifierOf(const ContactRecord& contact)
    {
        X509* certificate = contact.certItem().certificate().x509();
        unsigned char* issuer = nullptr;
        unsigned char* serial = nullptr;
        const int issuerLength = i2d_X509_NAME(X509_get_issuer_name(certificate), &issuer);
        const int serialLength = i2d_ASN1_INTEGER(X509_get_serialNumber(certificate), &serial);
        std::vector<uint8_t> body(issuer, issuer + issuerLength);
        body.insert(body.end(), serial, serial + serialLength);
        OPENSSL_free(issuer);
        OPENSSL_free(serial);
        std::vector<uint8_t> sequence {0x30};
        if (body.size() >= 0x80)
            sequence.push_back(body.size() >= 0x100 ? 0x82 : 0x81);
        if (body.size() >= 0x100)
            sequence.push_back(static_cast<uint8_t>(body.size() >> 8));
        sequence.push_back(static_cast<uint8_t>(body.size()));
        sequence.insert(sequence.end(), body.begin(), body.end());
        return sequence;
    }

    // The statement a package for `recipient` holds (its outer entries and
    // decrypted bytes), changed by `change`.
    static SignatureStatement statementFor(const ContactRecord& recipient, const Container& outer,
        const Decrypted& decrypted, const std::function<void(SignatureStatement&)>& change = {})
    {
        SignatureStatement statement;
        const std::vector<uint8_t> envelope(outer.entries[1].data.begin(), outer.entries[1].data.end());
        X509* certificate = recipient.certItem().certificate().x509();
        EXPECT_TRUE(packageStatement(treeDigestOf(decrypted.inner.substr(20)), envelope, &certificate, 1, statement));
        if (change)
            change(statement);
        return statement;
    }

    // A signature entry over `statement`, made with `signer`'s key.
    static std::string entryOf(const SignatureStatement& statement, const ContactRecord& signer, const SessionKey& key)
    {
        std::vector<uint8_t> entry;
        const PrivateKey signersKey
            = KeyContainer::keyFor(signer.certItem().certificate().x509()).valueOr(PrivateKey());
        EXPECT_TRUE(makeSignatureEntry(statement, signer.certItem().certificate().x509(), signersKey.get(), key, entry));
        return std::string(entry.begin(), entry.end());
    }

    static std::u16string fingerprintOf(const ContactRecord& contact)
    {
        return fromUtf8(contact.certItem().certificate().sha256Hex());
    }
};

TEST_F(PackageSignatureTest, AliceToBobIsSignedByAContactInAFirstOuterEntry)
{
    const fs::path package = m_work.path() / "p.pxa";
    const Made made = make(alice(), {&bob()}, package);
    ASSERT_TRUE(made.result.ok()) << made.result.code();
    EXPECT_TRUE(made.packageSigned);
    EXPECT_TRUE(made.notice.empty());

    const Container outer = parseContainer(readBytes(package));
    ASSERT_EQ(outer.entries.size(), 3u);
    EXPECT_EQ(outer.entries[0].flags, 4u);
    EXPECT_EQ(outer.entries[1].flags, 2u);
    EXPECT_EQ(outer.entries[2].flags, 1u);
    for (const Entry& entry : outer.entries)
        EXPECT_TRUE(entry.name.starts_with(u"PXA") && entry.name.ends_with(u".tmp")) << toUtf8(entry.name);
    // The IV, the SignedData padded to 1 KiB, and a block of cipher padding.
    EXPECT_EQ((outer.entries[0].data.size() - 32) % 1024, 0u);

    // The statement holds the tree digest of the inner container from offset
    // 20, the envelope entry's digest, and Bob's IssuerAndSerialNumber with
    // his certificate's fingerprint.
    const std::unique_ptr<SessionKey> key = sessionKeyOf(bob(), package);
    SignedStatement opened;
    const std::string& entry = outer.entries[0].data;
    ASSERT_TRUE(openSignatureEntry(reinterpret_cast<const uint8_t*>(entry.data()), entry.size(), *key, opened));
    EXPECT_EQ(opened.signer.der(), alice().certItem().certificate().der());
    EXPECT_EQ(opened.statement.contentDigest, treeDigestOf(decryptBytes(bob(), package).inner.substr(20)));
    EXPECT_EQ(opened.statement.version, 2u);
    EXPECT_EQ(opened.statement.envelopeDigest, digestOf(outer.entries[1].data));
    EXPECT_EQ(opened.statement.recipients, std::vector<std::vector<uint8_t>> {identifierOf(bob())});
    EXPECT_EQ(opened.statement.fingerprints, std::vector<Sha256Digest> {sha256Of(bob().certItem().certificate().der())});

    const auto result = openAs(bob(), package, m_out);
    ASSERT_TRUE(result->result.ok()) << result->result.code();
    EXPECT_EQ(result->outcome.state, SignatureState::SignedByContact);
    // Signed a moment ago.
    ASSERT_TRUE(result->outcome.signingTime);
    EXPECT_LE(std::abs(*result->outcome.signingTime - static_cast<int64_t>(std::time(nullptr))), 60);
    EXPECT_EQ(result->outcome.text(),
        u"Signed by Alice Example on " + SignatureOutcome::isoLocalTime(*result->outcome.signingTime) + u".");
    EXPECT_TRUE(result->outcome.warnings.empty());
    EXPECT_EQ(filesBelow(m_out).size(), 2u);
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST_F(PackageSignatureTest, TheContactStoreDecidesBetweenStrangerAndAnotherKey)
{
    const fs::path package = m_work.path() / "p.pxa";
    ASSERT_TRUE(make(carol(), {&bob()}, package).result.ok());
    const CertRef carolsCertificate = carol().certItem().certificate();
    ASSERT_TRUE(CertStore::deleteCertificate(carolsCertificate).ok());

    const auto stranger = openAs(bob(), package, m_out / "1");
    ASSERT_TRUE(stranger->result.ok()) << stranger->result.code();
    EXPECT_EQ(stranger->outcome.state, SignatureState::SignedByStranger);
    EXPECT_EQ(stranger->outcome.signerName, u"Carol Example");
    EXPECT_EQ(stranger->outcome.fingerprint, fingerprintOf(carol()));
    // The window offers to add the sender from the included certificate.
    EXPECT_EQ(stranger->outcome.signerCertificate, carolsCertificate.der());
    EXPECT_EQ(stranger->outcome.text(), u"Signed by Carol Example on "
            + SignatureOutcome::isoLocalTime(stranger->outcome.signingTime.value_or(0))
            + u", who is not among your contacts (fingerprint " + fingerprintOf(carol()) + u").");

    // Another certificate filed under Carol's name.
    ASSERT_TRUE(CertStore::addCertificate(CertTest::makeCertificate("Carol Example", 4242)).ok());
    const auto other = openAs(bob(), package, m_out / "2");
    ASSERT_TRUE(other->result.ok()) << other->result.code();
    EXPECT_EQ(other->outcome.state, SignatureState::SignedWithOtherKey);
    EXPECT_EQ(other->outcome.signerName, u"Carol Example");
    EXPECT_NE(other->outcome.text().find(u"not the one stored"), std::u16string::npos);
}

TEST_F(PackageSignatureTest, UnsignedPackagesOpenWithTheNotSignedNotice)
{
    // One from the independent writer, one made without signing.
    craftPackage(buildContainer(1, {{1, u"x.txt", "crafted\n"}}), {&bob()}, m_work.path() / "crafted.pxa");
    const Made made = make(alice(), {&bob()}, m_work.path() / "unsigned.pxa", false);
    ASSERT_TRUE(made.result.ok());
    EXPECT_FALSE(made.packageSigned);
    EXPECT_TRUE(made.notice.empty());
    EXPECT_EQ(parseContainer(readBytes(m_work.path() / "unsigned.pxa")).entries.size(), 2u);

    for (const char* name : {"crafted.pxa", "unsigned.pxa"}) {
        const auto opened = openAs(bob(), m_work.path() / name, m_out / name);
        ASSERT_TRUE(opened->result.ok()) << name;
        EXPECT_EQ(opened->outcome.state, SignatureState::NotSigned) << name;
        EXPECT_EQ(opened->outcome.text(), u"This package is not signed: its sender cannot be confirmed.");
        EXPECT_TRUE(opened->outcome.signerCertificate.empty());
    }
}

TEST_F(PackageSignatureTest, WithTheKeyringLockedThePackageIsMadeUnsignedWithANotice)
{
    const CertTest::InstalledKeyring installed;
    const CertItem dave = CertStore::createIdentity(u"Dave Example").valueOr(CertItem());
    ASSERT_TRUE(dave.certificate());
    ASSERT_TRUE(dave.addToStore().ok());
    ASSERT_TRUE(KeyContainer::isWrapped(u"Dave Example"));
    const ContactRecord daveRecord(u"Dave Example", u"", u"", u"", u"", u"", dave);
    installed.keyring->answer = KeyWrappingStore::Result::Unavailable;

    const fs::path package = m_work.path() / "p.pxa";
    const Made made = make(daveRecord, {&bob()}, package);
    ASSERT_TRUE(made.result.ok()) << made.result.code();
    EXPECT_FALSE(made.packageSigned);
    EXPECT_NE(made.notice.find(u"keyring"), std::u16string::npos) << toUtf8(made.notice);
    EXPECT_EQ(parseContainer(readBytes(package)).entries.size(), 2u);
    const auto opened = openAs(bob(), package, m_out);
    ASSERT_TRUE(opened->result.ok());
    EXPECT_EQ(opened->outcome.state, SignatureState::NotSigned);
}

TEST_F(PackageSignatureTest, TamperingWithTheSignedPackageFailsWithNothingRevealed)
{
    const fs::path package = m_work.path() / "p.pxa";
    const fs::path another = m_work.path() / "another.pxa";
    ASSERT_TRUE(make(alice(), {&bob()}, package).result.ok());
    ASSERT_TRUE(make(alice(), {&bob()}, another).result.ok());
    const Container original = parseContainer(readBytes(package));
    const Decrypted decrypted = decryptBytes(bob(), package);
    const std::unique_ptr<SessionKey> key = sessionKeyOf(bob(), package);
    const auto bobsStatement = [&](const std::function<void(SignatureStatement&)>& change) {
        return statementFor(bob(), original, decrypted, change);
    };

    struct Case {
        const char* what;
        std::function<void(std::vector<Entry>&)> tamper;
        bool infoFails; // the signature entry alone shows it
    };
    const std::vector<Case> cases = {
        {"a byte of the signature entry flipped", [](std::vector<Entry>& e) { e[0].data[100] ^= 1; }, true},
        {"the signature entry of another package",
            [&](std::vector<Entry>& e) { e[0] = parseContainer(readBytes(another)).entries[0]; }, true},
        {"a statement naming other recipients",
            [&](std::vector<Entry>& e) {
                SignatureStatement statement;
                statement.contentDigest = treeDigestOf(decrypted.inner.substr(20));
                statement.recipients = {identifierOf(carol())};
                e[0].data = entryOf(statement, alice(), *key);
            },
            true},
        // Statements of the sender's own making: right but for one field.
        {"a statement for another envelope",
            [&](std::vector<Entry>& e) { e[0].data = entryOf(bobsStatement([](auto& s) { s.envelopeDigest[0] ^= 1; }),
                                             alice(), *key); },
            true},
        {"a statement for another certificate with Bob's issuer and serial number",
            [&](std::vector<Entry>& e) {
                e[0].data = entryOf(bobsStatement([](auto& s) { s.fingerprints[0][31] ^= 1; }), alice(), *key);
            },
            true},
        // A recipient re-encrypts changed content under the same session key,
        // with both MD5 digests right: only the signed tree digest tells.
        {"the content changed under the signature",
            [&](std::vector<Entry>& e) {
                Container inner = parseContainer(decrypted.inner);
                inner.entries[0].data[0] ^= 1;
                e[2].data = aes256Cbc(true, decrypted.key, decrypted.iv, buildContainer(1, inner.entries));
            },
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> entries = original.entries;
        c.tamper(entries);
        const fs::path tampered = m_work.path() / "tampered.pxa";
        writeBytes(tampered, buildContainer(2, entries));
        const fs::path destination = m_out / "t";
        const auto opened = openAs(bob(), tampered, destination);
        // A damaged package, told as every other damage is, once the whole
        // package has been decrypted.
        EXPECT_EQ(opened->result.code(), ErrorCode::BadFormat);
        EXPECT_EQ(opened->result.category(), CategorySystem);
        EXPECT_EQ(opened->recorder.count(EngineError), 1u);
        EXPECT_EQ(opened->recorder.reports.empty() ? 0 : opened->recorder.reports.back().code, ErrorCode::BadFormat);
        EXPECT_GT(opened->recorder.count(Decrypting), 1u);
        EXPECT_TRUE(filesBelow(destination).empty());
        EXPECT_TRUE(fs::is_empty(destination));
        EXPECT_TRUE(tempLeftovers().empty());

        // Information tells no failure apart: it shows no signer.
        const PackageEngine asBob(bob());
        PackageInfo info;
        EXPECT_TRUE(PackageInfo::read(u16(tampered), bob().name(), info).ok());
        EXPECT_EQ(info.signerHidden, c.infoFails);
        EXPECT_EQ(info.signature.state, c.infoFails ? SignatureState::NotSigned : SignatureState::SignedByContact);
    }
}

TEST_F(PackageSignatureTest, ThePackageForACertificateNoLongerKeptOpensWithAWarning)
{
    // Bob's subject and key pair under another serial number, a certificate
    // Bob no longer keeps: his own subject and key open the envelope, and
    // no certificate of his can be compared with the one signed for.
    X509* copy = X509_dup(bob().certItem().certificate().x509());
    ASSERT_TRUE(copy);
    ASN1_INTEGER_set(X509_get_serialNumber(copy), 777777);
    const PrivateKey bobsKey = KeyContainer::keyFor(bob().certItem().certificate().x509()).valueOr(PrivateKey());
    ASSERT_TRUE(bobsKey && X509_sign(copy, bobsKey.get(), EVP_sha256()) > 0);
    const ContactRecord earlierBob(u"Bob Example", u"", u"", u"", u"", u"",
        CertItem(CertRef::adopt(copy), u"Bob Example"));
    const fs::path package = m_work.path() / "p.pxa";
    ASSERT_TRUE(make(alice(), {&earlierBob}, package).result.ok());

    const auto opened = openAs(bob(), package, m_out);
    ASSERT_TRUE(opened->result.ok()) << opened->result.code();
    EXPECT_EQ(opened->outcome.state, SignatureState::SignedByContact);
    EXPECT_EQ(opened->outcome.text(), u"Signed by Alice Example on "
            + SignatureOutcome::isoLocalTime(opened->outcome.signingTime.value_or(0))
            + u". It was sent to a certificate of yours that is no longer kept.");
    EXPECT_EQ(filesBelow(m_out).size(), 2u);
}

TEST_F(PackageSignatureTest, AVersionOneStatementOpensUnderItsRules)
{
    // Packages signed before the envelope was bound: the tree digest and the
    // recipients' issuer and serial numbers only.
    const fs::path package = m_work.path() / "p.pxa";
    ASSERT_TRUE(make(alice(), {&bob()}, package).result.ok());
    Container outer = parseContainer(readBytes(package));
    const Decrypted decrypted = decryptBytes(bob(), package);
    SignatureStatement statement;
    statement.version = 1;
    statement.contentDigest = treeDigestOf(decrypted.inner.substr(20));
    statement.recipients = {identifierOf(bob())};
    outer.entries[0].data = entryOf(statement, alice(), *sessionKeyOf(bob(), package));
    writeBytes(package, buildContainer(2, outer.entries));

    const auto opened = openAs(bob(), package, m_out);
    ASSERT_TRUE(opened->result.ok()) << opened->result.code();
    EXPECT_EQ(opened->outcome.state, SignatureState::SignedByContact);
    EXPECT_TRUE(opened->outcome.warnings.empty());
    EXPECT_EQ(filesBelow(m_out).size(), 2u);
}

TEST_F(PackageSignatureTest, ARequiredSignatureRevealsOnlyPackagesSignedByAContact)
{
    const fs::path signedPackage = m_work.path() / "signed.pxa";
    const fs::path unsignedPackage = m_work.path() / "unsigned.pxa";
    const fs::path stripped = m_work.path() / "stripped.pxa";
    ASSERT_TRUE(make(alice(), {&bob()}, signedPackage).result.ok());
    ASSERT_TRUE(make(alice(), {&bob()}, unsignedPackage, false).result.ok());
    // Without its signature entry the package is an unsigned one.
    std::vector<Entry> entries = parseContainer(readBytes(signedPackage)).entries;
    entries.erase(entries.begin());
    writeBytes(stripped, buildContainer(2, entries));

    const auto good = openAs(bob(), signedPackage, m_out / "good", true);
    EXPECT_TRUE(good->result.ok());
    EXPECT_EQ(filesBelow(m_out / "good").size(), 2u);
    for (const fs::path& package : {unsignedPackage, stripped}) {
        SCOPED_TRACE(package.filename().string());
        const fs::path destination = m_out / package.stem();
        const auto refused = openAs(bob(), package, destination, true);
        EXPECT_EQ(refused->result.code(), ErrorCode::SignatureRequired);
        EXPECT_EQ(refused->outcome.state, SignatureState::NotSigned);
        EXPECT_TRUE(fs::is_empty(destination));
    }
    ASSERT_TRUE(CertStore::deleteCertificate(alice().certItem().certificate()).ok());
    const auto stranger = openAs(bob(), signedPackage, m_out / "stranger", true);
    EXPECT_EQ(stranger->result.code(), ErrorCode::SignatureRequired);
    EXPECT_EQ(stranger->outcome.state, SignatureState::SignedByStranger);
    EXPECT_TRUE(fs::is_empty(m_out / "stranger"));
    EXPECT_TRUE(tempLeftovers().empty());
}

// The sender question comes after the verification and before the
// overwrite question: a No leaves the destination as it was.
TEST_F(PackageSignatureTest, TheSenderHandlerDecidesAboutStrangersBeforeTheDestinationIsLookedAt)
{
    const fs::path fromAlice = m_work.path() / "alice.pxa";
    const fs::path fromCarol = m_work.path() / "carol.pxa";
    ASSERT_TRUE(make(alice(), {&bob()}, fromAlice).result.ok());
    ASSERT_TRUE(make(carol(), {&bob()}, fromCarol).result.ok());
    ASSERT_TRUE(CertStore::deleteCertificate(carol().certItem().certificate()).ok());

    struct Case {
        const char* name;
        fs::path package;
        bool answer;
        bool asked;
        bool revealed;
    };
    for (const Case& c : {Case {"contact", fromAlice, false, false, true}, Case {"stranger, no", fromCarol, false, true, false},
             Case {"stranger, yes", fromCarol, true, true, true}}) {
        SCOPED_TRACE(c.name);
        const fs::path destination = m_out / c.name;
        fs::create_directories(destination);
        writeBytes(destination / "a.txt", "mine\n");
        PackageEngine engine(bob());
        engine.setPackagePath(u16(c.package));
        engine.setDestinationFolder(u16(destination));
        std::vector<std::string> questions;
        engine.setSenderHandler([&](const SignatureOutcome& outcome) {
            questions.push_back("sender");
            EXPECT_EQ(outcome.state, SignatureState::SignedByStranger);
            EXPECT_EQ(outcome.fingerprint, fingerprintOf(carol()));
            return c.answer;
        });
        engine.setOverwriteHandler([&](const std::vector<std::u16string>&) {
            questions.push_back("overwrite");
            return OverwriteAnswer::KeepBoth;
        });
        const ErrorInfo result = engine.openPackage();
        std::vector<std::string> expected;
        if (c.asked)
            expected.push_back("sender");
        if (c.revealed)
            expected.push_back("overwrite");
        EXPECT_EQ(questions, expected);
        EXPECT_EQ(result.ok(), c.revealed) << result.code();
        if (!c.revealed) {
            EXPECT_EQ(result.code(), PackageEngine::senderDeclined().code());
            EXPECT_EQ(result.category(), PackageEngine::senderDeclined().category());
            EXPECT_EQ(filesBelow(destination).size(), 1u);
            EXPECT_EQ(readBytes(destination / "a.txt"), "mine\n");
        }
    }
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST_F(PackageSignatureTest, ASigningTimeAheadOfTheClockIsWarnedOfBeyondFiveMinutes)
{
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    struct Case {
        int64_t ahead;
        std::u16string warning;
    };
    // Long ago, Alice's certificate was not made yet.
    for (const Case& c : {Case {-400 * 24 * 3600, u" The signer's certificate was not valid when it signed."},
             Case {240, u""}, Case {3600, u" The signing time lies in the future."}}) {
        SCOPED_TRACE(c.ahead);
        const fs::path package = m_work.path() / "p.pxa";
        PackageEngine engine(alice());
        FileSet set;
        set.insert(u16(m_src / "a.txt"));
        engine.setFiles(set);
        engine.setPackagePath(u16(package));
        engine.setRecipients({&bob()});
        engine.setSigningTime(now + c.ahead);
        ASSERT_TRUE(engine.createPackage().ok());
        const auto opened = openAs(bob(), package, m_out / std::to_string(c.ahead));
        ASSERT_TRUE(opened->result.ok());
        EXPECT_EQ(opened->outcome.signingTime, now + c.ahead);
        const std::u16string sentence = u"Signed by Alice Example on " + SignatureOutcome::isoLocalTime(now + c.ahead)
            + u".";
        EXPECT_EQ(opened->outcome.text(), sentence + c.warning);
    }
}

// A self-signed certificate of a fresh key of `bits`, valid from `from` to
// `until` (Unix times).
CertRef signerCertificate(int bits, int64_t from, int64_t until)
{
    EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned>(bits));
    X509* cert = X509_new();
    X509_set_version(cert, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 5);
    X509_NAME_add_entry_by_NID(X509_get_subject_name(cert), NID_commonName, MBSTRING_UTF8,
        reinterpret_cast<const unsigned char*>("Mallory"), -1, -1, 0);
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    ASN1_TIME_set(X509_getm_notBefore(cert), static_cast<time_t>(from));
    ASN1_TIME_set(X509_getm_notAfter(cert), static_cast<time_t>(until));
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    EVP_PKEY_free(key);
    return CertRef::adopt(cert);
}

TEST_F(PackageSignatureTest, AWeakKeyAndACertificateOutsideItsValidityAtSigningAreWarnedOf)
{
    constexpr int64_t Day = 24 * 3600;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const std::u16string weak = u" The signer's key is weak (1024 bits).";
    const std::u16string notValid = u" The signer's certificate was not valid when it signed.";
    struct Case {
        int bits;
        int64_t from, until, signedAt; // relative to now
        std::u16string warnings;
    };
    const std::vector<Case> cases {
        {2048, -Day, 365 * Day, 0, u""},
        {1024, -Day, 365 * Day, 0, weak},
        // Expired now, but valid when it signed: a package from before.
        {2048, -400 * Day, -30 * Day, -60 * Day, u""},
        {2048, -400 * Day, -30 * Day, -Day, notValid},
        {2048, Day, 365 * Day, 0, notValid},
        {1024, -400 * Day, -30 * Day, -Day, weak + notValid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " signed at " + std::to_string(c.signedAt));
        SignedStatement opened;
        opened.signer = signerCertificate(c.bits, now + c.from, now + c.until);
        opened.signingTime = now + c.signedAt;
        const SignatureOutcome outcome = signatureOutcome(opened, true, now);
        EXPECT_EQ(outcome.signerKeyBits, c.bits);
        EXPECT_EQ(outcome.text(), outcome.sentence() + c.warnings);
        EXPECT_EQ(outcome.fingerprint, fromUtf8(opened.signer.sha256Hex()));
    }
}

TEST_F(PackageSignatureTest, InfoNamesTheSignerWithoutDecryptingTheContent)
{
    const fs::path package = m_work.path() / "p.pxa";
    ASSERT_TRUE(make(alice(), {&bob()}, package).result.ok());
    {
        const PackageEngine asBob(bob());
        PackageInfo info;
        ASSERT_TRUE(PackageInfo::read(u16(package), bob().name(), info).ok());
        EXPECT_EQ(info.signature.state, SignatureState::SignedByContact);
        EXPECT_FALSE(info.signature.contentChecked);
        EXPECT_EQ(info.signature.signerName, u"Alice Example");
        EXPECT_EQ(info.signature.fingerprint, fingerprintOf(alice()));
        EXPECT_EQ(info.signature.text(), u"Signed by Alice Example on "
                + SignatureOutcome::isoLocalTime(info.signature.signingTime.value_or(0))
                + u". Not yet checked against the content.");
    }
    {
        // Carol is no recipient: the signature stays closed to her.
        const PackageEngine asCarol(carol());
        PackageInfo info;
        ASSERT_TRUE(PackageInfo::read(u16(package), carol().name(), info).ok());
        EXPECT_FALSE(info.forUser);
        EXPECT_EQ(info.signature.state, SignatureState::NotSigned);
    }
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST_F(PackageSignatureTest, InfoMatchesASignerNamedLikeAContactAsOpeningDoes)
{
    const fs::path package = m_work.path() / "p.pxa";
    ASSERT_TRUE(make(alice(), {&bob()}, package).result.ok());
    const Container original = parseContainer(readBytes(package));
    const Decrypted decrypted = decryptBytes(bob(), package);
    const std::unique_ptr<SessionKey> key = sessionKeyOf(bob(), package);
    const SignatureStatement statement = statementFor(bob(), original, decrypted);

    struct Case {
        const char* name;
        SignatureState state;
    };
    const std::vector<Case> cases = {
        {"Alice Example", SignatureState::SignedWithOtherKey},
        {"\xd0\x90lice Example", SignatureState::SignedByStranger},     // Cyrillic A
        {"Alice\xe2\x80\x8b Example", SignatureState::SignedByStranger}, // zero-width space
        {"\xe2\x80\xae""Alice Example", SignatureState::SignedByStranger}, // right-to-left override
    };
    long serial = 9100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another key signs in a name like Alice's.
        const CertRef signer = CertTest::makeCertificate(c.name, ++serial);
        std::vector<uint8_t> entry;
        ASSERT_TRUE(makeSignatureEntry(statement, signer.x509(), CertTest::sharedKey(), *key, entry));
        std::vector<Entry> entries = original.entries;
        entries[0].data.assign(entry.begin(), entry.end());
        const fs::path forged = m_work.path() / "forged.pxa";
        writeBytes(forged, buildContainer(2, entries));

        PackageInfo info;
        ASSERT_TRUE(PackageInfo::read(u16(forged), bob().name(), info).ok());
        EXPECT_EQ(info.signature.state, c.state);
        EXPECT_FALSE(info.signature.contentChecked);
        EXPECT_EQ(info.signature.fingerprint, describeSigner(signer, c.state).fingerprint);
        const auto opened = openAs(bob(), forged, m_out / std::to_string(serial));
        ASSERT_TRUE(opened->result.ok()) << opened->result.code();
        EXPECT_EQ(opened->outcome.state, c.state);
        EXPECT_EQ(info.signature.sentence(), opened->outcome.sentence() + u" Not yet checked against the content.");
    }
}

} // namespace
