#include "engine/support/CertTestSupport.h"

#include "contacts/OwnerName.h"
#include "contacts/XmlConfig.h"
#include "certstore/CertStore.h"
#include "identity/EarlierOwnCertificates.h"
#include "identity/OwnCertificate.h"
#include "identity/IdentityCertificate.h"

#include <gtest/gtest.h>

using namespace PxaUtils;

TEST(OwnCertificate, IsTheCertificateWhoseKeyIsInTheKeyFolder)
{
    CertTest::StoreHome home;
    const CertRef contact = CertTest::makeCertificate("Carl", 3); // a key nobody here holds
    EXPECT_FALSE(OwnCertificate::choose({contact}, u"Carl"));

    // Two identities of the same key pair, made a day apart, and a contact.
    CertTest::seedKeyContainer(u"Ann");
    CertTest::seedKeyContainer(u"Joanna");
    const int64_t day = 24 * 3600;
    const CertRef joanna = CertStore::createIdentityCertificateAt(u"Joanna", CertStore::IdentityTitle,
        CertStore::IdentityDescription, CertStore::IdentityFriendlyName, 1700000000).valueOr(CertRef());
    const CertRef ann = CertStore::createIdentityCertificateAt(u"Ann", CertStore::IdentityTitle,
        CertStore::IdentityDescription, CertStore::IdentityFriendlyName, 1700000000 + day).valueOr(CertRef());
    ASSERT_TRUE(joanna && ann);
    // References without store properties: only the public key counts.
    const std::vector<CertRef> store {CertRef::fromDer(ann.der()), contact, CertRef::fromDer(joanna.der())};
    struct {
        std::u16string preferred;
        const CertRef& expected;
    } const cases[] = {
        {u"Joanna", joanna}, // the named one among several
        {u"Ann", ann},
        {u"", ann},          // else the newest
        {u"Carl", ann},      // a contact's name does not make the contact the owner
        {u"joanna", ann},    // names compare exactly
    };
    for (const auto& c : cases)
        EXPECT_TRUE(OwnCertificate::choose(store, c.preferred).sameCertificate(c.expected)) << toUtf8(c.preferred);

    // The key folder gone: nobody is the owner.
    std::filesystem::remove_all(toUtf8(KeyContainer::folderPath()));
    EXPECT_FALSE(OwnCertificate::choose(store, u"Ann"));
}

TEST(OwnCertificate, RepairingOwnerNameCorrectsTheSettingAndKeepsTheCertificate)
{
    CertTest::StoreHome home;
    CertTest::seedKeyContainer(u"Ann");
    const CertItem ann = CertStore::createIdentity(u"Ann").valueOr(CertItem());
    ASSERT_TRUE(ann.certificate() && ann.addToStore().ok());
    ASSERT_TRUE(CertStore::addCertificate(CertTest::makeCertificate("Bob", 4)).ok());
    const std::string settings = (home.path() / "PxaCfg.xml").string();
    CertTest::writeBytes(settings, "<Configuration><OwnerName>Bob</OwnerName></Configuration>");

    XmlConfig config;
    ASSERT_TRUE(config.load(fromUtf8(settings)).ok());
    EXPECT_EQ(repairOwnerName(config), u"Ann");
    XmlConfig reread;
    ASSERT_TRUE(reread.load(fromUtf8(settings)).ok());
    EXPECT_EQ(reread.getString(ConfigKey::OwnerName), u"Ann");
    const std::vector<CertRef> kept = EarlierOwnCertificates::all();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].der(), ann.certificate().der());
    EXPECT_EQ(CertTest::modeOf(toUtf8(EarlierOwnCertificates::folderPath())), 0700u);

    // Without any key the kept own certificate still marks the owner, and
    // the setting is left as it is; without that copy no one is the owner.
    std::filesystem::remove_all(toUtf8(KeyContainer::folderPath()));
    EXPECT_EQ(repairOwnerName(reread), u"Ann");
    ASSERT_TRUE(reread.setString(ConfigKey::OwnerName, u"Bob"));
    EXPECT_EQ(repairOwnerName(reread), u"Ann");
    EXPECT_EQ(reread.getString(ConfigKey::OwnerName), u"Bob");
    std::filesystem::remove_all(toUtf8(EarlierOwnCertificates::folderPath()));
    EXPECT_EQ(repairOwnerName(reread), u"");
}
