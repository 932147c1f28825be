// Extraction: the stored folder structure is recreated under the destination,
// and stored names from a hostile package cannot lead outside it.

#include "engine/support/PackageEngineFixture.h"

#include "core/SystemError.h"
#include "core/Utf.h"

#include <unistd.h>

using namespace PxaUtils;
using namespace PackageTest;

class PackageEngineExtract : public PackageEngineTest {
protected:
    void SetUp() override
    {
        PackageEngineTest::SetUp();
        package = m_work.path() / "crafted.pxa";
        outside = m_work.path() / "outside";
        fs::create_directories(outside);
        m_out = m_work.path() / "dest" / "out";
        fs::create_directories(m_out);
    }
    ErrorInfo openCrafted(const std::vector<Entry>& inner)
    {
        craftPackage(buildContainer(1, inner), {&bob()}, package);
        return open(bob(), package, m_out);
    }
    fs::path package;
    fs::path outside;
};

TEST_F(PackageEngineExtract, StoredFoldersAreRecreatedAndTheLaterOfTwoNamesWins)
{
    const ErrorInfo result = openCrafted({{1, u"Users\\ann\\a.txt", "first"}, {1, u"Users\\ann\\sub\\b.txt", "second"},
        {1, u"top.txt", "top"}, {1, u"empty", ""}, {1, u"top.txt", "later wins"}});
    ASSERT_TRUE(result.ok()) << result.code();
    EXPECT_EQ(readBytes(m_out / "Users/ann/a.txt"), "first");
    EXPECT_EQ(readBytes(m_out / "Users/ann/sub/b.txt"), "second");
    EXPECT_EQ(readBytes(m_out / "top.txt"), "later wins");
    EXPECT_TRUE(fs::is_regular_file(m_out / "empty"));
    EXPECT_EQ(fs::file_size(m_out / "empty"), 0u);
    EXPECT_EQ(filesBelow(m_out), (std::vector<std::string>{"Users/ann/a.txt", "Users/ann/sub/b.txt", "empty", "top.txt"}));
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST_F(PackageEngineExtract, HostileStoredNamesAreRefusedAndNothingIsWrittenOutside)
{
    const std::u16string names[] = {
        u"..\\x.txt",
        u"sub\\..\\..\\x.txt",
        u"sub\\..",
        u"\\x.txt",
        u"\\\\server\\share\\x.txt",
        u"sub\\\\x.txt",
        u".\\x.txt",
        u"sub\\.\\x.txt",
        u"sub\\",
        u"..",
        u"",
        u"../x.txt",
        u"sub/../../x.txt",
        u"/tmp/x.txt",
    };
    for (const std::u16string& name : names) {
        SCOPED_TRACE(toUtf8(name));
        fs::remove_all(m_out);
        fs::create_directories(m_out);
        // Nothing is revealed, not even the files before the refused name.
        const ErrorInfo result = openCrafted({{1, u"before.txt", "kept"}, {1, name, "hostile"}, {1, u"after.txt", "no"}});
        EXPECT_EQ(result.code(), 13u);
        EXPECT_EQ(result.category(), 2u);
        EXPECT_TRUE(filesBelow(m_work.path() / "dest").empty());
        EXPECT_EQ(fs::directory_iterator(m_out), fs::directory_iterator());
        EXPECT_TRUE(filesBelow(outside).empty());
        EXPECT_TRUE(tempLeftovers().empty());
    }
    // The refusal is told only for content that verified: with a byte of it
    // changed, the same package is damaged like any other.
    std::string inner = buildContainer(1, {{1, u"..\\x.txt", "hostile"}, {1, u"after.txt", "no"}});
    inner.back() ^= 1;
    craftPackage(inner, {&bob()}, package);
    EXPECT_EQ(open(bob(), package, m_out).code(), ErrorCode::BadFormat);
    EXPECT_TRUE(filesBelow(m_work.path() / "dest").empty());
    EXPECT_TRUE(filesBelow(outside).empty());
}

TEST_F(PackageEngineExtract, AStoredDriveOrStreamNameIsAPlainNameUnderTheDestination)
{
    // Written by another program: a literal ':' is a character like any other here.
    const ErrorInfo result = openCrafted({{1, u"C:\\x.txt", "drive"}, {1, u"a.txt:stream", "stream"}});
    ASSERT_TRUE(result.ok()) << result.code();
    EXPECT_EQ(filesBelow(m_out), (std::vector<std::string>{"C:/x.txt", "a.txt:stream"}));
    EXPECT_TRUE(filesBelow(outside).empty());
}

TEST_F(PackageEngineExtract, LinksInTheDestinationAreNotFollowed)
{
    // A folder link inside the destination that points outside it.
    ASSERT_EQ(::symlink(outside.c_str(), (m_out / "link").c_str()), 0);
    ErrorInfo result = openCrafted({{1, u"link\\x.txt", "hostile"}});
    EXPECT_EQ(result.code(), 13u);
    EXPECT_EQ(result.category(), 2u);
    EXPECT_TRUE(filesBelow(outside).empty());

    // A file link is replaced by the extracted file; its target stays as it was.
    writeBytes(outside / "victim", "untouched");
    ASSERT_EQ(::symlink((outside / "victim").c_str(), (m_out / "victim").c_str()), 0);
    result = openCrafted({{1, u"victim", "extracted"}});
    ASSERT_TRUE(result.ok()) << result.code();
    EXPECT_EQ(readBytes(outside / "victim"), "untouched");
    EXPECT_FALSE(fs::is_symlink(m_out / "victim"));
    EXPECT_EQ(readBytes(m_out / "victim"), "extracted");

    // A file where a folder is needed: found before anything is revealed.
    result = openCrafted({{1, u"a", "file"}, {1, u"a\\b", "below a file"}});
    EXPECT_EQ(result.code(), ErrorCode::PathNotFound);
    EXPECT_EQ(result.category(), 2u);
    EXPECT_FALSE(fs::exists(m_out / "a"));
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST_F(PackageEngineExtract, ANameThatCannotBePlacedIsNamedAndNothingAppears)
{
    // The component that is too long, not the entry after it.
    const std::u16string longName(300, u'z');
    PackageEngine engine(bob());
    craftPackage(buildContainer(1, {{1, u"ok.txt", "ok"}, {1, u"dir\\" + longName + u"\\x.txt", "x"}, {1, u"zzz.txt", "z"}}),
        {&bob()}, package);
    engine.setPackagePath(u16(package));
    engine.setDestinationFolder(u16(m_out));
    const ErrorInfo result = engine.openPackage();
    EXPECT_EQ(result.code(), ErrorCode::FilenameTooLong);
    EXPECT_EQ(engine.failedPath(), u16(m_out) + u"/dir/" + longName);
    EXPECT_TRUE(fs::is_empty(m_out));
}
