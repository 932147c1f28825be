// The identity with its key on a real PKCS#11 token (SoftHSM2): made on an
// empty token or taken from a token's certificate, used by OpenSSL's own
// command line on the other side, and the clear states of a token that
// cannot give its key now.

#include "engine/support/CertTestSupport.h"
#include "engine/support/SoftHsmToken.h"

#include "certstore/CertItem.h"
#include "certstore/CertStore.h"
#include "certstore/CertificateFile.h"
#include "core/SystemError.h"
#include "crypto/Envelope.h"
#include "crypto/KeyEnvelope.h"
#include "crypto/SessionKey.h"
#include "identity/CertificateKey.h"
#include "identity/KeyContainer.h"
#include "identity/KeyUseScope.h"
#include "identity/KeyWrappingStore.h"
#include "identity/OwnCertificateRenewal.h"
#include "identity/TokenIdentity.h"
#include "token/TokenRsaKey.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <fstream>
#include <map>

using namespace PxaUtils;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file of the data home with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = readFile(entry.path());
    return files;
}

std::string pem(const CertRef& cert, const fs::path& folder)
{
    const fs::path der = folder / "own.der";
    const fs::path out = folder / "own.pem";
    EXPECT_TRUE(CertStore::writeCertificateFile(cert, fromUtf8(der.string())).ok());
    EXPECT_EQ(TokenTest::shell("openssl x509 -inform DER -in " + der.string() + " -out " + out.string()), 0);
    return out.string();
}

// A key record (session key and IV) as the envelope carries it.
std::string keyRecord()
{
    std::string record(KeyEnvelope::Size, '\0');
    record[0] = 32;
    for (size_t i = 0; i < 32; ++i)
        record[4 + i] = static_cast<char>(i * 7 + 1);
    record[36] = 16;
    for (size_t i = 0; i < 16; ++i)
        record[40 + i] = static_cast<char>(200 - i);
    return record;
}

// An envelope for `certificatePem` made by the openssl command line.
std::string opensslEnvelope(const std::string& certificatePem, const fs::path& folder)
{
    const fs::path recordPath = folder / "record.bin";
    const fs::path envelopePath = folder / "envelope.der";
    std::ofstream(recordPath, std::ios::binary) << keyRecord();
    EXPECT_EQ(TokenTest::shell("openssl cms -encrypt -des3 -binary -outform DER -in " + recordPath.string() + " -out "
                  + envelopePath.string() + " " + certificatePem),
        0);
    return readFile(envelopePath);
}

} // namespace

class TokenIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!token.ready())
            GTEST_SKIP() << "SoftHSM2 (softhsm2-util) is not installed";
    }

    // The identity "Alice" made on the empty token, in the store and owned.
    CertRef makeOwnIdentity()
    {
        const Result<TokenIdentity::Created> made = TokenIdentity::create(u"Alice", token.uri());
        EXPECT_TRUE(made.ok()) << toUtf8(made.error().text());
        const TokenIdentity::Created created = made.valueOr(TokenIdentity::Created());
        EXPECT_TRUE(created.identity.addToStore().ok());
        EXPECT_TRUE(CertStore::setOwnSubject(u"Alice"));
        return created.identity.certificate();
    }

    CertTest::StoreHome home;
    TokenTest::SoftHsm token;
    TokenTest::InstalledPin pin;
};

TEST_F(TokenIdentityTest, MakesKeyPairAndIdentityCertificateOnAnEmptyToken)
{
    // A name no certificate can hold is refused before anything is made there.
    EXPECT_TRUE(TokenIdentity::create(std::u16string(65, u'x'), token.uri()).error().is(ErrorCode::InvalidName));
    EXPECT_EQ(token.tool("--list-objects").find("Object;"), std::string::npos);
    pin->asked = 0;

    const Result<TokenIdentity::Created> made = TokenIdentity::create(u"Alice", token.uri());
    ASSERT_TRUE(made.ok()) << toUtf8(made.error().text());
    const TokenIdentity::Created& created = made.value();
    EXPECT_TRUE(created.generated);
    EXPECT_EQ(pin->asked, 1);
    const CertRef& cert = created.identity.certificate();
    ASSERT_TRUE(cert);
    EXPECT_EQ(cert.commonName(), u"Alice");
    EVP_PKEY* publicKey = X509_get0_pubkey(cert.x509());
    EXPECT_EQ(EVP_PKEY_get_bits(publicKey), KeyContainer::IdentityKeyBits);
    // Self-signed, and signed on the token: the signature verifies with the key.
    EXPECT_EQ(X509_verify(cert.x509(), publicKey), 1);
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(cert.x509()), X509_get_issuer_name(cert.x509())), 0);
    EXPECT_EQ(cert.properties().keyContainer, u"Alice");

    // The private key never leaves the token; its certificate is stored there.
    const std::string objects = token.tool("--list-objects");
    EXPECT_NE(objects.find("always sensitive, never extractable"), std::string::npos) << objects;
    EXPECT_NE(objects.find("Certificate Object"), std::string::npos) << objects;

    // The record answers for the public key with the token away.
    token.unplug();
    EXPECT_TRUE(KeyContainer::isOnToken(u"Alice"));
    EXPECT_FALSE(KeyContainer::isWrapped(u"Alice"));
    EXPECT_TRUE(CertStore::hasPrivateKey(cert));
    const PublicKey recorded = KeyContainer::publicKeyOf(KeyContainer::containerFilePath(u"Alice"));
    ASSERT_TRUE(recorded);
    EXPECT_EQ(EVP_PKEY_eq(recorded.get(), publicKey), 1);
    token.plugIn();

    // A second identity for the same name is refused before the token is asked.
    EXPECT_TRUE(TokenIdentity::create(u"Alice", token.uri()).error().is(ErrorCode::AlreadyExists));
}

TEST_F(TokenIdentityTest, TakesTheTokensOwnCertificateAndKey)
{
    // An organisation's card: a 2048-bit key with a certificate issued for
    // it, and beside it a 1024-bit one that is too weak to serve.
    const fs::path folder = token.folder();
    const auto put = [&](const std::string& name, int bits, const std::string& id) {
        const std::string key = (folder / (id + ".key")).string();
        const std::string cert = (folder / (id + ".der")).string();
        ASSERT_EQ(TokenTest::shell("openssl req -x509 -newkey rsa:" + std::to_string(bits) + " -nodes -keyout " + key
                      + " -outform DER -out " + cert + " -subj '/CN=" + name + "/O=Example Org' -days 30 2>/dev/null"),
            0);
        ASSERT_EQ(TokenTest::shell("openssl pkcs8 -topk8 -nocrypt -in " + key + " -outform DER -out " + key + ".der"), 0);
        token.tool("--write-object " + key + ".der --type privkey --id " + id);
        token.tool("--write-object " + cert + " --type cert --id " + id);
    };
    put("Weak Org", 1024, "01");
    put("Carol Org", 2048, "02");

    EXPECT_TRUE(TokenIdentity::create(u"Somebody Else", token.uri()).error().is(ErrorCode::InvalidName));
    EXPECT_FALSE(KeyContainer::exists(u"Somebody Else"));
    EXPECT_FALSE(KeyContainer::exists(u"Carol Org"));

    const Result<TokenIdentity::Created> made = TokenIdentity::create(u"", token.uri());
    ASSERT_TRUE(made.ok()) << toUtf8(made.error().text());
    const TokenIdentity::Created& created = made.value();
    EXPECT_FALSE(created.generated);
    EXPECT_EQ(created.identity.name(), u"Carol Org");
    EXPECT_EQ(readFile(folder / "02.der"),
        std::string(reinterpret_cast<const char*>(created.identity.certificate().der().data()),
            created.identity.certificate().der().size()));
    EXPECT_TRUE(KeyContainer::isOnToken(u"Carol Org"));
}

TEST_F(TokenIdentityTest, OpensAnOpensslEnvelopeAndSignsForOpensslVerify)
{
    const CertRef own = makeOwnIdentity();
    const std::string ownPem = pem(own, token.folder());
    pin->asked = 0;

    // An envelope made by the openssl command line for the token's certificate.
    const std::string envelope = opensslEnvelope(ownPem, token.folder());
    const std::string record = keyRecord();
    const unsigned long before = tokenKeyOperations();
    const std::unique_ptr<SessionKey> key
        = readEnvelope(reinterpret_cast<const uint8_t*>(envelope.data()), envelope.size());
    ASSERT_TRUE(key);
    EXPECT_EQ(std::memcmp(key->key(), record.data() + 4, 32), 0);
    EXPECT_EQ(std::memcmp(key->iv(), record.data() + 40, 16), 0);
    EXPECT_EQ(tokenKeyOperations() - before, 1u);
    EXPECT_EQ(pin->asked, 1);

    // A CMS signature made with the token's key, checked by openssl cms -verify.
    const PrivateKey signingKey = KeyContainer::keyFor(own.x509()).valueOr(PrivateKey());
    ASSERT_TRUE(signingKey);
    const std::string content = "signed on the token\n";
    BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    CMS_ContentInfo* signedData = CMS_sign(own.x509(), signingKey.get(), nullptr, in, CMS_BINARY);
    BIO_free(in);
    ASSERT_NE(signedData, nullptr);
    const fs::path signedPath = token.folder() / "signed.der";
    const fs::path verified = token.folder() / "verified.txt";
    BIO* out = BIO_new_file(signedPath.string().c_str(), "wb");
    ASSERT_EQ(i2d_CMS_bio(out, signedData), 1);
    BIO_free(out);
    CMS_ContentInfo_free(signedData);
    EXPECT_EQ(TokenTest::shell("openssl cms -verify -binary -inform DER -in " + signedPath.string() + " -CAfile "
                  + ownPem + " -out " + verified.string() + " 2>/dev/null"),
        0);
    EXPECT_EQ(readFile(verified), content);
}

// Renewal signs the new certificate on the token and puts it there in place
// of the old one.
TEST_F(TokenIdentityTest, RenewalSignsOnTheTokenAndStoresTheNewCertificateThere)
{
    const CertRef own = makeOwnIdentity();
    pin->asked = 0;
    const auto serialHex = [](const CertRef& cert) {
        BIGNUM* number = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.x509()), nullptr);
        char* hex = BN_bn2hex(number);
        const std::string text(hex);
        OPENSSL_free(hex);
        BN_free(number);
        return text;
    };
    Result<CertRef> renewal = OwnCertificateRenewal::renew(own, u"Alice", static_cast<int64_t>(std::time(nullptr)) + 3600);
    ASSERT_TRUE(renewal) << toUtf8(renewal.error().text());
    const CertRef renewed = renewal.take();
    EXPECT_EQ(pin->asked, 1);
    EXPECT_EQ(X509_verify(renewed.x509(), X509_get0_pubkey(own.x509())), 1);
    const std::string objects = token.tool("--list-objects");
    EXPECT_NE(objects.find(serialHex(renewed)), std::string::npos) << objects;
    EXPECT_EQ(objects.find(serialHex(own)), std::string::npos) << objects;
}

// What is read ahead of an operation (the sender line before a package is
// opened) asks for nothing: no PIN, no wait for an absent token. The
// operation itself, in the same scope, still asks.
TEST_F(TokenIdentityTest, NothingIsAskedWhilePromptsAreNotAllowed)
{
    const CertRef own = makeOwnIdentity();
    const std::string envelope = opensslEnvelope(pem(own, token.folder()), token.folder());
    const auto open = [&] { return readEnvelope(reinterpret_cast<const uint8_t*>(envelope.data()), envelope.size()); };
    pin->asked = 0;
    const KeyUseScope operation;
    {
        const KeyWrappingStore::NoPromptScope noPrompt;
        EXPECT_FALSE(open());
        token.unplug();
        EXPECT_TRUE(KeyContainer::keyFor(own.x509()).error().is(ErrorCode::TokenAbsent));
        token.plugIn();
    }
    EXPECT_EQ(pin->asked, 0);
    EXPECT_EQ(pin->waited, 0);
    EXPECT_TRUE(open());
    EXPECT_EQ(pin->asked, 1);
}

// The states SoftHSM cannot show, reported by a module that forwards to it
// with flags of its own: a reader's PIN pad takes the PIN (the program asks
// nobody), one try left is told before and after a wrong PIN, and a blocked
// PIN is told without asking.
TEST_F(TokenIdentityTest, PinPadFinalTryAndBlockedPinFromTheTokensFlags)
{
    const ScopedEnv target("PXA_TEST_TOKEN_TARGET", TokenTest::softHsmModule());
    const Result<TokenIdentity::Created> made = TokenIdentity::create(u"Alice", token.uri(PXA_TEST_TOKEN_MODULE));
    ASSERT_TRUE(made.ok()) << toUtf8(made.error().text());
    const TokenIdentity::Created& created = made.value();
    X509* own = created.identity.certificate().x509();
    struct Case {
        const char* what;
        CK_FLAGS flags;
        const char* padPin;
        const char* answer;
        int asked;
        int pads;
        uint32_t code;
        std::u16string text;
    };
    const Case cases[] = {
        {"PIN pad", CKF_PROTECTED_AUTHENTICATION_PATH, TokenTest::UserPin, "", 0, 1, ErrorCode::Success, u""},
        {"PIN pad, a wrong PIN typed there", CKF_PROTECTED_AUTHENTICATION_PATH, "000000", "", 0, 1,
            ErrorCode::TokenPinWrongFewTries, u"The PIN is wrong. Few tries are left."},
        {"one try left", CKF_USER_PIN_FINAL_TRY, "", "000000", 1, 0, ErrorCode::TokenPinWrongFinalTry,
            u"The PIN is wrong. Only one try is left."},
        {"blocked", CKF_USER_PIN_LOCKED, "", TokenTest::UserPin, 0, 0, ErrorCode::TokenPinBlocked,
            u"The PIN of 'Alice Card' is blocked. Unblock it with the tool of your card's issuer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv flags("PXA_TEST_TOKEN_FLAGS", std::to_string(c.flags));
        const ScopedEnv pad("PXA_TEST_TOKEN_PAD_PIN", c.padPin);
        pin->answer = c.answer;
        pin->asked = 0;
        pin->padStarted = 0;
        const Result<PrivateKey> key = KeyContainer::keyFor(own);
        EXPECT_EQ(key.ok(), c.code == ErrorCode::Success);
        EXPECT_EQ(key.error().code(), c.code);
        EXPECT_EQ(key.error().text(), c.text);
        EXPECT_EQ(pin->asked, c.asked);
        EXPECT_EQ(pin->padStarted, c.pads);
        if (c.asked > 0)
            EXPECT_TRUE(pin->lastRequest.finalTry);
    }
}

// Each state the token can be in when the key is needed: the error tells
// it, and the data home stays as it was.
TEST_F(TokenIdentityTest, ClearStatesLeaveTheDataHomeAsItWas)
{
    const CertRef own = makeOwnIdentity();
    const std::string envelope = opensslEnvelope(pem(own, token.folder()), token.folder());
    const std::map<std::string, std::string> before = snapshot(home.data());

    struct Case {
        const char* what;
        std::function<void()> arrange;
        uint32_t code;
        std::u16string text;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"wrong PIN", [&] { pin->answer = "000000"; }, ErrorCode::TokenPinWrongFewTries,
            u"The PIN is wrong. Few tries are left.", [&] { pin->answer = TokenTest::UserPin; }},
        {"token away", [&] { token.unplug(); }, ErrorCode::TokenAbsent,
            u"Insert the smart card or token 'Alice Card' that holds your key.", [&] { token.plugIn(); }},
        {"prompt cancelled", [&] { pin->cancel = true; }, ErrorCode::Cancelled,
            u"The operation was canceled by the user.", [&] { pin->cancel = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const ErrorInfo error = KeyContainer::keyFor(own.x509()).error();
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.text(), c.text);
        EXPECT_TRUE(KeyContainer::isKeyKeeperError(error));
        EXPECT_FALSE(readEnvelope(reinterpret_cast<const uint8_t*>(envelope.data()), envelope.size()));
        c.undo();
        EXPECT_EQ(snapshot(home.data()), before);
    }

    // The certificate taken off the token: the key still opens.
    token.tool("--delete-object --type cert --label Alice");
    EXPECT_TRUE(readEnvelope(reinterpret_cast<const uint8_t*>(envelope.data()), envelope.size()));
    // The key taken off too: the error names the token.
    token.tool("--delete-object --type privkey --label Alice");
    const ErrorInfo error = KeyContainer::keyFor(own.x509()).error();
    EXPECT_EQ(error.code(), ErrorCode::TokenKeyMissing);
    EXPECT_EQ(error.text(), u"The smart card or token 'Alice Card' no longer holds your key.");
    EXPECT_EQ(snapshot(home.data()), before);
}
