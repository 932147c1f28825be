#include "core/Utf.h"
#include "certstore/CertStore.h"
#include "certstore/CertificateFile.h"
#include "crypto/Envelope.h"
#include "identity/IdentityCertificate.h"
#include "crypto/FileCipher.h"
#include "crypto/KeyEnvelope.h"
#include "crypto/SessionKey.h"

#include "engine/support/CertTestSupport.h"
#include "engine/support/EnvelopePeer.h"
#include "engine/support/TestFolder.h"

#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/ec.h>

using namespace PxaUtils;
using peer::hex;
using peer::pattern;
using peer::readBytes;
using peer::readText;
using peer::Recipients;
using peer::run;
using peer::writeBytes;
namespace fs = std::filesystem;

namespace {

std::u16string u16(const fs::path& p)
{
    return fromUtf8(p.string());
}

std::unique_ptr<SessionKey> fixedKey(uint32_t seed)
{
    auto key = std::make_unique<SessionKey>();
    key->setKey(pattern(32, seed).data());
    key->setIv(pattern(16, seed + 1).data());
    return key;
}

// The 56-byte record as it must appear inside the envelope.
std::vector<uint8_t> expectedRecord(const SessionKey& key)
{
    std::vector<uint8_t> r = { 32, 0, 0, 0 };
    r.insert(r.end(), key.key(), key.key() + 32);
    r.insert(r.end(), { 16, 0, 0, 0 });
    r.insert(r.end(), key.iv(), key.iv() + 16);
    return r;
}

struct CmsFree {
    void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;

CmsPtr decodeFile(const fs::path& path)
{
    const std::vector<uint8_t> bytes = readBytes(path);
    return CmsPtr(decodeEnvelope(bytes.data(), bytes.size()));
}

} // namespace

// Each of three recipients opens the envelope with the openssl command line
// and finds the 56-byte record.
TEST(Envelope, EveryRecipientOpensItWithOpenssl)
{
    const Recipients& peers = Recipients::get();
    TestFolder tmp;
    const auto key = fixedKey(11);
    const fs::path envelope = tmp.path() / "envelope";
    // Larger keys first: list order is then not the sorted order of DER, and
    // the readers must not mind.
    const std::vector<X509*> list = { peers[2].x509.get(), peers[0].x509.get(), peers[1].x509.get() };
    ASSERT_TRUE(writeEnvelope(u16(envelope), *key, list));

    for (size_t i = 0; i < peers.size(); ++i) {
        SCOPED_TRACE(peers[i].name);
        const fs::path record = tmp.path() / ("record" + std::to_string(i));
        ASSERT_EQ(run("openssl cms -decrypt -inform DER -in " + envelope.string() + " -recip "
                      + peers[i].certificate.string() + " -inkey " + peers[i].key.string() + " -out "
                      + record.string()),
            0);
        EXPECT_EQ(readBytes(record), expectedRecord(*key));
    }
}

// The structure openssl prints: EnvelopedData version 0 with nothing optional,
// one version-0 RecipientInfo per certificate in list order by issuer and
// serial number with rsaEncryption, des-ede3-cbc with an 8-byte IV over
// 64 bytes of content, and nothing after the ContentInfo.
TEST(Envelope, HasTheExpectedStructure)
{
    const Recipients& peers = Recipients::get();
    TestFolder tmp;
    const auto key = fixedKey(12);
    const fs::path envelope = tmp.path() / "envelope", printed = tmp.path() / "printed";
    // List order differs from the order the certificates were made.
    const std::vector<X509*> list = { peers[2].x509.get(), peers[0].x509.get(), peers[1].x509.get() };
    ASSERT_TRUE(writeEnvelope(u16(envelope), *key, list));
    ASSERT_EQ(run("openssl cms -cmsout -print -inform DER -in " + envelope.string() + " > " + printed.string()), 0);
    const std::string text = readText(printed);

    EXPECT_NE(text.find("contentType: pkcs7-envelopedData (1.2.840.113549.1.7.3)"), std::string::npos) << text;
    const size_t enveloped = text.find("d.envelopedData:");
    ASSERT_NE(enveloped, std::string::npos);
    EXPECT_EQ(text.find("version:", enveloped), text.find("version: 0", enveloped));
    EXPECT_NE(text.find("originatorInfo: <ABSENT>"), std::string::npos);
    EXPECT_NE(text.find("unprotectedAttrs:\n      <ABSENT>"), std::string::npos) << text;

    const char* order[] = { "Recipient Three", "Recipient One", "Recipient Two" };
    size_t at = 0;
    for (const char* name : order) {
        SCOPED_TRACE(name);
        at = text.find("d.ktri:", at);
        ASSERT_NE(at, std::string::npos);
        const size_t next = std::min(text.find("d.ktri:", at + 1), text.find("encryptedContentInfo:"));
        const std::string info = text.substr(at, next - at);
        EXPECT_EQ(info.find("version: "), info.find("version: 0"));
        EXPECT_NE(info.find("d.issuerAndSerialNumber:"), std::string::npos);
        EXPECT_NE(info.find("issuer: CN=" + std::string(name) + ", O=Peer\n"),
            std::string::npos)
            << info;
        EXPECT_NE(info.find("algorithm: rsaEncryption (1.2.840.113549.1.1.1)"), std::string::npos);
        at = next;
    }
    EXPECT_EQ(text.find("d.ktri:", at), std::string::npos) << "exactly one RecipientInfo per certificate";
    EXPECT_NE(text.find("contentType: pkcs7-data (1.2.840.113549.1.7.1)"), std::string::npos);
    EXPECT_NE(text.find("algorithm: des-ede3-cbc (1.2.840.113549.3.7)"), std::string::npos);

    const fs::path parsed = tmp.path() / "parsed";
    ASSERT_EQ(run("openssl asn1parse -inform DER -in " + envelope.string() + " > " + parsed.string()), 0);
    const std::string asn1 = readText(parsed);
    EXPECT_NE(asn1.find("OCTET STRING      [HEX DUMP]:"), std::string::npos);
    // The IV is an 8-byte OCTET STRING; the content is 56 bytes padded to 64.
    EXPECT_NE(asn1.find("l=   8 prim: OCTET STRING"), std::string::npos) << asn1;
    EXPECT_NE(asn1.find("l=  64 prim: cont [ 0 ]"), std::string::npos) << asn1;

    const std::vector<uint8_t> der = readBytes(envelope);
    ASSERT_GE(der.size(), 4u);
    ASSERT_EQ(der[0], 0x30);
    ASSERT_EQ(der[1], 0x82);
    EXPECT_EQ(4u + (der[2] << 8 | der[3]), der.size()) << "nothing before or after the ContentInfo";
}

TEST(Envelope, EncodingTheSameKeyTwiceGivesDifferentEnvelopes)
{
    const Recipients& peers = Recipients::get();
    TestFolder tmp;
    const auto key = fixedKey(13);
    const fs::path a = tmp.path() / "a", b = tmp.path() / "b";
    ASSERT_TRUE(writeEnvelope(u16(a), *key, { peers[0].x509.get() }));
    ASSERT_TRUE(writeEnvelope(u16(b), *key, { peers[0].x509.get() }));
    EXPECT_NE(readBytes(a), readBytes(b));
}

// An envelope made by openssl is decoded, the recipient found at its index and
// opened with that recipient's key; another recipient's key does not open it.
TEST(Envelope, OpensslEnvelopeOpensAtTheRecipientsIndex)
{
    const Recipients& peers = Recipients::get();
    TestFolder tmp;
    const auto key = fixedKey(14);
    const fs::path record = tmp.path() / "record", envelope = tmp.path() / "envelope";
    writeBytes(record, expectedRecord(*key));
    ASSERT_EQ(run("openssl cms -encrypt -des3 -binary -outform DER -in " + record.string() + " -out "
                  + envelope.string() + " " + peers[0].certificate.string() + " " + peers[1].certificate.string()),
        0);
    const CmsPtr cms = decodeFile(envelope);
    ASSERT_TRUE(cms);
    ASSERT_EQ(recipientCount(cms.get()), 2);
    EXPECT_EQ(findRecipient(cms.get(), 2, peers[0].x509.get()), 0);
    EXPECT_EQ(findRecipient(cms.get(), 2, peers[1].x509.get()), 1);
    EXPECT_EQ(findRecipient(cms.get(), 1, peers[1].x509.get()), -1) << "only the first count infos are searched";
    EXPECT_EQ(findRecipient(cms.get(), 2, peers[2].x509.get()), -1);

    SessionKey opened;
    ASSERT_TRUE(openRecipient(cms.get(), peers[1].x509.get(), peers[1].privateKey.get(), opened));
    EXPECT_EQ(hex(opened.key(), 32), hex(key->key(), 32));
    EXPECT_EQ(hex(opened.iv(), 16), hex(key->iv(), 16));

    const CmsPtr again = decodeFile(envelope);
    SessionKey wrong;
    EXPECT_FALSE(openRecipient(again.get(), peers[1].x509.get(), peers[2].privateKey.get(), wrong));
}

// Records that openssl wraps correctly but whose content is not a valid
// key record are refused after decryption.
TEST(Envelope, MalformedRecordsAreRefused)
{
    const Recipients& peers = Recipients::get();
    const auto key = fixedKey(15);
    const std::vector<uint8_t> good = expectedRecord(*key);
    auto with = [&](size_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> r = good;
        std::copy(bytes.begin(), bytes.end(), r.begin() + static_cast<long>(offset));
        return r;
    };
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0xAA);
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        bool accepted;
    };
    const Case cases[] = {
        { "valid", good, true },
        { "bytes after the record", trailing, true },
        { "K is 0", with(0, { 0, 0, 0, 0 }), false },
        { "K is not 32", with(0, { 31, 0, 0, 0 }), false },
        { "K beyond the record", with(0, { 0, 1, 0, 0 }), false },
        { "V is 0", with(36, { 0, 0, 0, 0 }), false },
        { "V below the block size", with(36, { 8, 0, 0, 0 }), false },
        { "8 + K + V beyond the record", with(36, { 17, 0, 0, 0 }), false },
        { "V huge", with(36, { 0xFF, 0xFF, 0xFF, 0xFF }), false },
        { "cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40), false },
        { "four bytes", { 32, 0, 0, 0 }, false },
    };
    TestFolder tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionKey unpacked;
        EXPECT_EQ(KeyEnvelope::unpack(c.record.data(), c.record.size(), unpacked), c.accepted);

        const fs::path record = tmp.path() / "record", envelope = tmp.path() / "envelope";
        writeBytes(record, c.record);
        ASSERT_EQ(run("openssl cms -encrypt -des3 -binary -outform DER -in " + record.string() + " -out "
                      + envelope.string() + " " + peers[1].certificate.string()),
            0);
        const CmsPtr cms = decodeFile(envelope);
        ASSERT_TRUE(cms);
        SessionKey opened;
        EXPECT_EQ(openRecipient(cms.get(), peers[1].x509.get(), peers[1].privateKey.get(), opened), c.accepted);
    }
}

TEST(Envelope, FilesThatAreNotAnEnvelopeDoNotDecode)
{
    const Recipients& peers = Recipients::get();
    TestFolder tmp;
    const fs::path envelope = tmp.path() / "envelope", data = tmp.path() / "data", signedFile = tmp.path() / "signed";
    ASSERT_TRUE(writeEnvelope(u16(envelope), *fixedKey(16), { peers[0].x509.get() }));
    const std::vector<uint8_t> der = readBytes(envelope);
    writeBytes(data, pattern(56));
    ASSERT_EQ(run("openssl cms -sign -binary -nodetach -outform DER -in " + data.string() + " -signer "
                  + peers[0].certificate.string() + " -inkey " + peers[0].key.string() + " -out " + signedFile.string()),
        0);

    std::vector<uint8_t> trailing = der;
    trailing.push_back(0);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        { "empty", {} },
        { "garbage", pattern(300) },
        { "truncated", std::vector<uint8_t>(der.begin(), der.end() - 1) },
        { "a byte after the ContentInfo", trailing },
        { "signed data", readBytes(signedFile) },
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(CmsPtr(decodeEnvelope(bytes.data(), bytes.size())));
    }
    EXPECT_TRUE(CmsPtr(decodeEnvelope(der.data(), der.size())));
}

// A certificate without an RSA key cannot be a recipient: the whole envelope
// fails and no file remains.
TEST(Envelope, WritingFailsWithoutLeavingAFile)
{
    const Recipients& peers = Recipients::get();
    TestFolder tmp;
    const fs::path ecKey = tmp.path() / "ec.pem", ecCert = tmp.path() / "ec.crt";
    ASSERT_EQ(run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=Curve"
                  " -keyout "
                + ecKey.string() + " -out " + ecCert.string() + " >/dev/null 2>&1"),
        0);
    FILE* f = std::fopen(ecCert.c_str(), "r");
    ASSERT_TRUE(f);
    std::unique_ptr<X509, peer::X509Free> ec(PEM_read_X509(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    ASSERT_TRUE(ec);

    const auto key = fixedKey(17);
    const fs::path envelope = tmp.path() / "envelope";
    writeBytes(envelope, { 1, 2, 3 });
    EXPECT_FALSE(writeEnvelope(u16(envelope), *key, { peers[0].x509.get(), ec.get() }));
    EXPECT_FALSE(fs::exists(envelope));
    EXPECT_FALSE(writeEnvelope(u16(envelope), *key, { peers[0].x509.get(), nullptr }));
    EXPECT_FALSE(writeEnvelope(u16(envelope), *key, std::vector<X509*> {}));
    EXPECT_FALSE(fs::exists(envelope));
    EXPECT_FALSE(writeEnvelope(u16(tmp.path() / "missing" / "envelope"), *key, { peers[0].x509.get() }));
}

// The package driver with openssl as the reader: the envelope yields key and
// IV, and openssl enc decrypts the ciphertext with them.
TEST(Envelope, EncryptedPackageOpensWithOpensslAlone)
{
    const Recipients& peers = Recipients::get();
    TestFolder tmp;
    const fs::path plain = tmp.path() / "plain", cipher = tmp.path() / "cipher", envelope = tmp.path() / "envelope",
                   record = tmp.path() / "record", back = tmp.path() / "back";
    const std::vector<uint8_t> input = pattern(10000);
    writeBytes(plain, input);
    const FileCipher fileCipher;
    ASSERT_TRUE(fileCipher.encryptPackage(u16(plain), u16(cipher), u16(envelope),
        { peers[0].x509.get(), peers[1].x509.get() }));
    ASSERT_EQ(run("openssl cms -decrypt -inform DER -in " + envelope.string() + " -recip "
                  + peers[1].certificate.string() + " -inkey " + peers[1].key.string() + " -out " + record.string()),
        0);
    const std::vector<uint8_t> r = readBytes(record);
    ASSERT_EQ(r.size(), 56u);
    ASSERT_EQ(run("openssl enc -d -aes-256-cbc -K " + hex(r.data() + 4, 32) + " -iv " + hex(r.data() + 40, 16)
                  + " -in " + cipher.string() + " -out " + back.string()),
        0);
    EXPECT_EQ(readBytes(back), input);

    EXPECT_FALSE(fileCipher.encryptPackage(u16(plain), u16(cipher), u16(envelope), std::vector<X509*> {}));
    EXPECT_FALSE(fileCipher.encryptPackage(u16(plain), u16(cipher), u16(""), { peers[0].x509.get() }));
}

namespace {

struct Report {
    uint32_t operation;
    uint64_t total;
    uint64_t done;
    ErrorInfo error;
};
std::vector<Report> reports;

bool remember(uint32_t operation, uint64_t total, uint64_t done, UserParameter* userParameter)
{
    reports.push_back({ operation, total, done, userParameter->error });
    return true;
}

} // namespace

// The user's own identity in a private data home, made once for these tests,
// with its certificate also as a PEM file for the openssl command line.
class OwnEnvelope : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home = new CertTest::StoreHome;
        const CertItem identity = CertStore::createIdentity(u"Ann Owner").valueOr(CertItem());
        ASSERT_TRUE(identity.certificate());
        ASSERT_TRUE(identity.addToStore().ok());
        ASSERT_TRUE(CertStore::setOwnSubject(u"Ann Owner"));
        own = new CertRef(identity.certificate());
        ownPem = home->path() / "own.pem";
        const fs::path der = home->path() / "own.der";
        ASSERT_TRUE(CertStore::writeCertificateFile(*own, u16(der)).ok());
        ASSERT_EQ(run("openssl x509 -inform DER -in " + der.string() + " -out " + ownPem.string()), 0);
    }
    static void TearDownTestSuite()
    {
        delete own;
        delete home;
    }
    void SetUp() override { reports.clear(); }

    static inline CertTest::StoreHome* home = nullptr;
    static inline CertRef* own = nullptr;
    static inline fs::path ownPem;
    TestFolder tmp;
};

// The user as the second of two recipients, with envelopes from both writers.
TEST_F(OwnEnvelope, OpensEnvelopesThatNameTheUser)
{
    const Recipients& peers = Recipients::get();
    const auto key = fixedKey(21);
    const fs::path ours = tmp.path() / "ours", theirs = tmp.path() / "theirs", record = tmp.path() / "record";
    ASSERT_TRUE(writeEnvelope(u16(ours), *key, { peers[0].x509.get(), own->x509() }));
    writeBytes(record, expectedRecord(*key));
    ASSERT_EQ(run("openssl cms -encrypt -des3 -binary -outform DER -in " + record.string() + " -out " + theirs.string()
                  + " " + peers[2].certificate.string() + " " + ownPem.string()),
        0);
    for (const fs::path& envelope : { ours, theirs }) {
        SCOPED_TRACE(envelope.filename());
        const CmsPtr cms = decodeFile(envelope);
        EXPECT_EQ(findOwnRecipient(cms.get(), recipientCount(cms.get())), 1);
        UserParameter parameter;
        const auto opened = readEnvelope(u16(envelope), &remember, &parameter);
        ASSERT_TRUE(opened);
        EXPECT_EQ(hex(opened->key(), 32), hex(key->key(), 32));
        EXPECT_EQ(hex(opened->iv(), 16), hex(key->iv(), 16));
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(OwnEnvelope, NonRecipientGetsOneErrorReportAndNoKey)
{
    const Recipients& peers = Recipients::get();
    const fs::path envelope = tmp.path() / "envelope";
    ASSERT_TRUE(writeEnvelope(u16(envelope), *fixedKey(22), peers.certificates()));
    UserParameter parameter;
    EXPECT_FALSE(readEnvelope(u16(envelope), &remember, &parameter));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].operation, EngineError);
    EXPECT_EQ(reports[0].total, 0u);
    EXPECT_EQ(reports[0].done, 0u);
    EXPECT_EQ(reports[0].error.code(), 0x8009100Bu);
    EXPECT_EQ(reports[0].error.category(), 2u);

    // Without a user parameter there is nobody to tell; the result is the same.
    EXPECT_FALSE(readEnvelope(u16(envelope), &remember, nullptr));
    EXPECT_FALSE(readEnvelope(u16(envelope)));
    EXPECT_EQ(reports.size(), 1u);
}

// Files that are no envelope give no key and no report: only a missing
// recipient is worth telling the user about.
TEST_F(OwnEnvelope, UnreadableEnvelopeFilesGiveNothingQuietly)
{
    const fs::path empty = tmp.path() / "empty", garbage = tmp.path() / "garbage", huge = tmp.path() / "huge";
    writeBytes(empty, {});
    writeBytes(garbage, pattern(1000));
    writeBytes(huge, {});
    fs::resize_file(huge, MaxEnvelopeSize + 1); // sparse: refused by its size, never read
    UserParameter parameter;
    for (const fs::path& path : { empty, garbage, huge, tmp.path() / "missing" }) {
        SCOPED_TRACE(path.filename());
        EXPECT_FALSE(readEnvelope(u16(path), &remember, &parameter));
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(OwnEnvelope, PackageRoundTrip)
{
    const Recipients& peers = Recipients::get();
    const fs::path plain = tmp.path() / "plain", cipher = tmp.path() / "cipher", envelope = tmp.path() / "envelope",
                   back = tmp.path() / "back";
    const std::vector<uint8_t> input = pattern(50000);
    writeBytes(plain, input);
    UserParameter parameter;
    const FileCipher fileCipher(&remember, &parameter);
    ASSERT_TRUE(fileCipher.encryptPackage(u16(plain), u16(cipher), u16(envelope), { own->x509(), peers[0].x509.get() }));
    EXPECT_EQ(reports.size(), 50000u / 992 + 1);
    reports.clear();
    ASSERT_TRUE(fileCipher.decryptPackage(u16(cipher), u16(back), u16(envelope)));
    EXPECT_EQ(readBytes(back), input);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().operation, Decrypting);
    EXPECT_EQ(reports.back().done, input.size());

    // A package for others only: the error report, then failure, nothing decrypted.
    reports.clear();
    ASSERT_TRUE(fileCipher.encryptPackage(u16(plain), u16(cipher), u16(envelope), { peers[1].x509.get() }));
    reports.clear();
    fs::remove(back);
    EXPECT_FALSE(fileCipher.decryptPackage(u16(cipher), u16(back), u16(envelope)));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].operation, EngineError);
    EXPECT_EQ(reports[0].error.code(), 0x8009100Bu);
    EXPECT_FALSE(fs::exists(back));
}
