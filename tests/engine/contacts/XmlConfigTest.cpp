#include "contacts/XmlConfig.h"
#include "core/SystemError.h"
#include "core/Utf.h"

#include "engine/support/TestFolder.h"
#include "engine/support/XmlConfigTestFiles.h"

#include <gtest/gtest.h>

using namespace PxaUtils;
using StoreFiles::readAll;
using StoreFiles::writeAll;

namespace {

constexpr char Declaration[] = "<?xml version=\"1.0\"?>\n";

class XmlConfigTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return folder.path() / "PxaCfg.xml"; }
    std::u16string filePath() const { return file().u16string(); }

    // Writes `content` as the settings file and loads it into `config`.
    void loadFrom(XmlConfig& config, const std::string& content)
    {
        writeAll(file(), content);
        const ErrorInfo result = config.load(filePath());
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(result.code(), 0u);
    }

    TestFolder folder;
};

TEST_F(XmlConfigTest, ReadsBooleansByTheirFirstCharacter)
{
    const struct {
        const char* element;
        bool expected;
    } cases[] = {
        { "<StartOnLogin>yes</StartOnLogin>", true },
        { "<StartOnLogin>Yes</StartOnLogin>", true },
        { "<StartOnLogin>1</StartOnLogin>", true },
        { "<StartOnLogin>true</StartOnLogin>", true },
        { "<StartOnLogin>Truthy</StartOnLogin>", true },
        { "<StartOnLogin>no</StartOnLogin>", false },
        { "<StartOnLogin>0</StartOnLogin>", false },
        { "<StartOnLogin>false</StartOnLogin>", false },
        { "<StartOnLogin> true</StartOnLogin>", false },
        { "<StartOnLogin></StartOnLogin>", false },
        { "<StartOnLogin/>", false },
        { "", false },
    };
    for (const auto& c : cases) {
        XmlConfig config;
        loadFrom(config, std::string("<Configuration>") + c.element + "</Configuration>");
        EXPECT_EQ(config.getBool(ConfigKey::StartOnLogin), c.expected) << c.element;
    }
}

TEST_F(XmlConfigTest, ReadsIntegersAsLeadingDecimalDigits)
{
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        { "42", 42 }, { "  42abc", 42 }, { "-7", -7 }, { "+3", 3 }, { "0x10", 0 }, { "abc", 0 },
        { "", 0 }, { "99999999999", 2147483647 }, { "-2147483648", -2147483647 - 1 },
    };
    for (const auto& c : cases) {
        XmlConfig config;
        loadFrom(config, std::string("<Configuration><Count>") + c.text + "</Count></Configuration>");
        EXPECT_EQ(config.getInt(u"Count"), c.expected) << c.text;
    }
    XmlConfig config;
    loadFrom(config, "<Configuration/>");
    EXPECT_EQ(config.getInt(u"Count"), 0);
    ASSERT_TRUE(config.setInt(u"Count", -12345));
    XmlConfig reread;
    loadFrom(reread, readAll(file()));
    EXPECT_EQ(reread.getInt(u"Count"), -12345);
}

TEST_F(XmlConfigTest, FirstSetInAnEmptyFileWritesTheWholeDocument)
{
    XmlConfig config;
    loadFrom(config, "");
    EXPECT_TRUE(config.hasRoot());
    EXPECT_EQ(readAll(file()), "") << "loading must not write";

    ASSERT_TRUE(config.setBool(ConfigKey::StartOnLogin, true));
    EXPECT_EQ(readAll(file()), std::string(Declaration) + "<Configuration>\n\t<StartOnLogin>true</StartOnLogin>\n</Configuration>\n");
}

TEST_F(XmlConfigTest, KeysKeepTheOrderOfTheirFirstWriteAndOneElementEach)
{
    XmlConfig config;
    loadFrom(config, "");
    ASSERT_TRUE(config.setBool(ConfigKey::DoNotMinimizeToTray, true));
    ASSERT_TRUE(config.setString(ConfigKey::OwnerName, u"Zoë <Smith> & Co"));
    ASSERT_TRUE(config.setBool(ConfigKey::DoNotMinimizeToTray, false));
    EXPECT_EQ(readAll(file()), std::string(Declaration)
            + "<Configuration>\n"
              "\t<DoNotMinimizeToTray>false</DoNotMinimizeToTray>\n"
              "\t<OwnerName>Zo\xc3\xab &lt;Smith&gt; &amp; Co</OwnerName>\n"
              "</Configuration>\n");

    XmlConfig reread;
    loadFrom(reread, readAll(file()));
    EXPECT_EQ(reread.getString(ConfigKey::OwnerName), u"Zoë <Smith> & Co");
    EXPECT_FALSE(reread.getBool(ConfigKey::DoNotMinimizeToTray));
}

TEST_F(XmlConfigTest, HandWrittenFileWithExtrasKeepsThemAndReadsDefaultsForTheRest)
{
    const std::string content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- by hand -->\n"
                                "<Configuration version=\"2\"><Other a=\"1\"><Nested/></Other>"
                                "<OwnerName>Ann</OwnerName><OwnerName>Second</OwnerName></Configuration>";
    XmlConfig config;
    loadFrom(config, content);
    EXPECT_EQ(config.getString(ConfigKey::OwnerName), u"Ann");
    EXPECT_EQ(config.getString(ConfigKey::StartOnLogin), u"");
    EXPECT_FALSE(config.getBool(ConfigKey::FirstTimeMinimized));
    EXPECT_EQ(readAll(file()), content) << "reading an absent key must add nothing";

    ASSERT_TRUE(config.setBool(ConfigKey::FirstTimeMinimized, true));
    XmlConfig reread;
    loadFrom(reread, readAll(file()));
    EXPECT_TRUE(reread.getBool(ConfigKey::FirstTimeMinimized));
    EXPECT_EQ(reread.getString(ConfigKey::OwnerName), u"Ann");
    const std::string saved = readAll(file());
    EXPECT_NE(saved.find("<Nested />"), std::string::npos);
    EXPECT_NE(saved.find("<OwnerName>Second</OwnerName>"), std::string::npos);
}

TEST_F(XmlConfigTest, FileWithAnotherRootGetsConfigurationAdded)
{
    XmlConfig config;
    loadFrom(config, "<Settings><StartOnLogin>true</StartOnLogin></Settings>");
    EXPECT_FALSE(config.getBool(ConfigKey::StartOnLogin));
    ASSERT_TRUE(config.setBool(ConfigKey::StartOnLogin, true));
    XmlConfig reread;
    loadFrom(reread, readAll(file()));
    EXPECT_TRUE(reread.getBool(ConfigKey::StartOnLogin));
}

TEST_F(XmlConfigTest, UnparsableFileLoadsAsSuccessWithTheParserStatusAndIsNeverWritten)
{
    const std::string broken = "<Configuration><StartOnLogin>true</Configuration>";
    writeAll(file(), broken);
    XmlConfig config;
    const ErrorInfo result = config.load(filePath());
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.code(), static_cast<uint32_t>(pugi::status_end_element_mismatch));
    EXPECT_EQ(result.text(), u"Start-end tags mismatch");
    EXPECT_TRUE(config.path().empty());
    EXPECT_FALSE(config.getBool(ConfigKey::StartOnLogin));
    EXPECT_FALSE(config.setBool(ConfigKey::StartOnLogin, true));
    EXPECT_EQ(config.save().code(), ErrorCode::FileInvalid);
    EXPECT_EQ(readAll(file()), broken);
}

TEST_F(XmlConfigTest, FailedReloadKeepsThePreviousDocument)
{
    XmlConfig config;
    loadFrom(config, "<Configuration><OwnerName>Ann</OwnerName></Configuration>");
    const std::filesystem::path other = folder.path() / "other.xml";
    writeAll(other, "<<<");
    EXPECT_NE(config.load(other.u16string()).code(), 0u);
    EXPECT_EQ(config.getString(ConfigKey::OwnerName), u"Ann");
    EXPECT_EQ(config.path(), filePath());
}

TEST_F(XmlConfigTest, FailedSaveKeepsTheValueInMemory)
{
    const std::filesystem::path sub = folder.path() / "gone";
    std::filesystem::create_directory(sub);
    writeAll(sub / "PxaCfg.xml", "");
    XmlConfig config;
    ASSERT_TRUE(config.load((sub / "PxaCfg.xml").u16string()).ok());
    std::filesystem::remove_all(sub);

    EXPECT_FALSE(config.setBool(ConfigKey::StartOnLogin, true));
    EXPECT_TRUE(config.getBool(ConfigKey::StartOnLogin));
    const ErrorInfo saved = config.save();
    EXPECT_EQ(saved.code(), ErrorCode::FileInvalid);
    EXPECT_EQ(saved.category(), CategorySystem);
}

TEST_F(XmlConfigTest, KeysThatAreNotElementNamesAreRefused)
{
    XmlConfig config;
    loadFrom(config, "<Configuration><OwnerName>Ann</OwnerName></Configuration>");
    const std::string before = readAll(file());
    for (const char16_t* key : { u"", u"two words", u"1st", u"a<b", u"xmlThing" })
        EXPECT_FALSE(config.setString(key, u"x")) << toUtf8(key);
    EXPECT_EQ(readAll(file()), before);
}

TEST_F(XmlConfigTest, InterruptedSaveLeavesThePreviousFileWhole)
{
    // A previous file, then a save that is much larger than the size limit
    // allows: the child dies (or its write fails) half-way through.
    XmlConfig config;
    loadFrom(config, "");
    ASSERT_TRUE(config.setString(ConfigKey::OwnerName, u"Ann"));
    const std::string before = readAll(file());
    const std::u16string large(20000, u'x');

    // The refused write first: a killed child may leave its temporary file.
    for (const auto mode : { StoreFiles::LimitMode::Refused, StoreFiles::LimitMode::Killed }) {
        const int status = StoreFiles::runWithFileSizeLimit(4096, mode, [&] { return config.setString(ConfigKey::OwnerName, large); });
        if (mode == StoreFiles::LimitMode::Killed) {
            EXPECT_EQ(status, 128 + SIGXFSZ);
        } else {
            EXPECT_EQ(status, 1) << "the save must report the failed write";
            EXPECT_TRUE(StoreFiles::strayFiles(folder.path(), "PxaCfg.xml").empty()) << "a failed save removes its temporary file";
        }
        EXPECT_EQ(readAll(file()), before);
        XmlConfig reread;
        loadFrom(reread, readAll(file()));
        EXPECT_EQ(reread.getString(ConfigKey::OwnerName), u"Ann");
    }
}

TEST_F(XmlConfigTest, SaveLeavesTheFileReadableByItsOwnerOnly)
{
    XmlConfig config;
    loadFrom(config, "");
    std::filesystem::permissions(file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
            | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    ASSERT_TRUE(config.setBool(ConfigKey::StartOnLogin, true));
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

} // namespace

#include "contacts/DataFolder.h"

namespace {

TEST(DataFolderTest, IsCreatedUnderTheDataHome)
{
    TestFolder home;
    {
        const ScopedEnv data("XDG_DATA_HOME", (home.path() / "share").string());
        EXPECT_EQ(PxaUtils::dataFolderPath(), (home.path() / "share" / "Parcelix/").u16string());
        EXPECT_TRUE(std::filesystem::is_directory(home.path() / "share" / "Parcelix"));
    }
    {
        // A relative data home is ignored, as the desktop's base directory rules say.
        const ScopedEnv data("XDG_DATA_HOME", "relative");
        const ScopedEnv user("HOME", home.path().string());
        EXPECT_EQ(PxaUtils::dataFolderPath(), (home.path() / ".local/share/Parcelix/").u16string());
        EXPECT_TRUE(std::filesystem::is_directory(home.path() / ".local/share/Parcelix"));
    }
}

} // namespace
