#include "contacts/DataFolder.h"
#include "identity/KeyContainer.h"

#include "engine/support/CertTestSupport.h"

#include <gtest/gtest.h>

using namespace PxaUtils;
namespace fs = std::filesystem;

namespace {

// The user's data stays readable by the user only, also where an older
// version, a copy or a hand left it open.
TEST(PrivateModes, LooseDataAndKeyFoldersAreTightened)
{
    CertTest::StoreHome home;
    const fs::path data = home.data() / "Parcelix";
    fs::create_directories(data / "CrashReports");
    CertTest::writeBytes(data / "PxaCfg.xml", "<Configuration/>");
    fs::create_symlink("/etc/hostname", data / "link");
    for (const fs::path& path : { data, data / "CrashReports" })
        ::chmod(path.c_str(), 0755);
    ::chmod((data / "PxaCfg.xml").c_str(), 0644);
    tightenDataFolder();
    EXPECT_EQ(CertTest::modeOf(data), 0700u);
    EXPECT_EQ(CertTest::modeOf(data / "CrashReports"), 0700u);
    EXPECT_EQ(CertTest::modeOf(data / "PxaCfg.xml"), 0600u);
    EXPECT_NE(CertTest::modeOf("/etc/hostname"), 0600u) << "a link's target is left alone";

    CertTest::seedKeyContainer(u"Ann");
    const std::string folder = toUtf8(KeyContainer::folderPath());
    const std::string file = toUtf8(KeyContainer::containerFilePath(u"Ann"));
    ::chmod(folder.c_str(), 0755);
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(KeyContainer::loadKey(u"Ann"));
    EXPECT_EQ(CertTest::modeOf(folder), 0700u);
    EXPECT_EQ(CertTest::modeOf(file), 0600u);

    // The key, the store and the own certificates at the start, before any
    // key is loaded; a link in place of a whole folder is not followed.
    const fs::path store = home.data() / "Parcelix Certificate Store";
    const fs::path own = home.data() / "Parcelix Own Certificates";
    fs::create_directories(store);
    fs::create_directories(home.path() / "elsewhere");
    fs::create_directory_symlink(home.path() / "elsewhere", own);
    CertTest::writeBytes(store / "index", "names");
    CertTest::writeBytes(home.path() / "elsewhere" / "a.der", "x");
    for (const fs::path& path : { fs::path(folder), store, home.path() / "elsewhere" })
        ::chmod(path.c_str(), 0755);
    for (const fs::path& path : { fs::path(file), store / "index", home.path() / "elsewhere" / "a.der" })
        ::chmod(path.c_str(), 0644);
    tightenDataFolder();
    EXPECT_EQ(CertTest::modeOf(folder), 0700u);
    EXPECT_EQ(CertTest::modeOf(file), 0600u);
    EXPECT_EQ(CertTest::modeOf(store), 0700u);
    EXPECT_EQ(CertTest::modeOf(store / "index"), 0600u);
    EXPECT_EQ(CertTest::modeOf(home.path() / "elsewhere"), 0755u);
    EXPECT_EQ(CertTest::modeOf(home.path() / "elsewhere" / "a.der"), 0644u);
}

} // namespace
