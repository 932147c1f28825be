#include "engine/support/IdentityBackupSupport.h"

#include "contacts/ContactRecord.h"
#include "core/SystemError.h"
#include "certstore/CertStore.h"
#include "identity/KeyContainer.h"
#include "package/FileSet.h"
#include "package/PackageEngine.h"
#include "package/PackageInfo.h"

#include <gtest/gtest.h>

using namespace PxaUtils;
using namespace BackupTest;
namespace fs = std::filesystem;

namespace {

// Ann is the user; Bob is a contact in the store; Carol is known to whoever
// made the package but not to this store.
class PackageInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KeyContainer::acquireContext());
        m_ann = ContactRecord(u"Ann", u"", u"", u"", u"", u"", makeIdentity(u"Ann"));
        const CertItem bob(CertTest::makeCertificate("Bob", 21), u"Bob");
        ASSERT_TRUE(bob.addToStore().ok());
        m_bob = ContactRecord(u"Bob", u"", u"", u"", u"", u"", bob);
        m_carol = ContactRecord(u"Carol", u"", u"", u"", u"", u"", CertItem(CertTest::makeCertificate("Carol", 22), u"Carol"));
        m_source = m_home.path() / "plan.txt";
        CertTest::writeBytes(m_source, "the plan\n");
    }

    fs::path makePackage(const std::string& name, std::vector<const ContactRecord*> recipients)
    {
        const fs::path package = m_home.path() / name;
        PackageEngine engine(m_ann);
        FileSet files;
        files.insert(m_source.u16string());
        engine.setFiles(files);
        engine.setRecipients(std::move(recipients));
        engine.setPackagePath(package.u16string());
        EXPECT_TRUE(engine.createPackage().ok());
        return package;
    }

    // Files left in the temporary folder, which is the home's own.
    std::vector<std::string> temporaries() const
    {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(m_home.path()))
            if (item.path().filename().string().rfind("PXA", 0) == 0)
                names.push_back(item.path().filename().string());
        return names;
    }

    CertTest::StoreHome m_home;
    ContactRecord m_ann;
    ContactRecord m_bob;
    ContactRecord m_carol;
    fs::path m_source;
};

} // namespace

TEST_F(PackageInfoTest, NamesKnownRecipientsAndTellsWhetherTheUserIsOne)
{
    const fs::path package = makePackage("three.pxa", {&m_bob, &m_carol, &m_ann});
    PackageInfo info;
    ASSERT_TRUE(PackageInfo::read(package.u16string(), u"Ann", info).ok());
    EXPECT_EQ(info.size, fs::file_size(package));
    ASSERT_EQ(info.recipients.size(), 3u);
    EXPECT_EQ(info.recipients[0].name, u"Bob");
    EXPECT_TRUE(info.recipients[0].known);
    EXPECT_FALSE(info.recipients[0].own);
    EXPECT_FALSE(info.recipients[1].known);
    EXPECT_TRUE(info.recipients[1].name.empty());
    EXPECT_EQ(info.recipients[2].name, u"Ann");
    EXPECT_TRUE(info.recipients[2].own);
    EXPECT_TRUE(info.forUser);

    // Someone whose key is not here is not the user, whatever the name.
    ASSERT_TRUE(PackageInfo::read(package.u16string(), u"Bob", info).ok());
    EXPECT_FALSE(info.forUser);

    const fs::path notForAnn = makePackage("two.pxa", {&m_bob, &m_carol});
    ASSERT_TRUE(PackageInfo::read(notForAnn.u16string(), u"Ann", info).ok());
    ASSERT_EQ(info.recipients.size(), 2u);
    EXPECT_FALSE(info.forUser);
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(PackageInfoTest, DamagedPackagesAreRefusedWithoutLeftovers)
{
    const fs::path package = makePackage("good.pxa", {&m_ann});
    const std::vector<uint8_t> good = CertTest::readBytes(package);
    std::string flipped(good.begin(), good.end());
    flipped[100] = static_cast<char>(flipped[100] ^ 1);
    const fs::path damaged = m_home.path() / "damaged.pxa";
    CertTest::writeBytes(damaged, flipped);
    const fs::path cut = m_home.path() / "cut.pxa";
    CertTest::writeBytes(cut, std::string(good.begin(), good.begin() + 40));
    const fs::path text = m_home.path() / "text.pxa";
    CertTest::writeBytes(text, "not a package at all, only a few words of text\n");

    for (const fs::path& path : {damaged, cut, text, m_home.path() / "missing.pxa", m_home.path()}) {
        PackageInfo info;
        EXPECT_FALSE(PackageInfo::read(path.u16string(), u"Ann", info).ok()) << path;
        EXPECT_TRUE(info.recipients.empty()) << path;
    }
    EXPECT_TRUE(temporaries().empty());
}
