#include "PathRules.h"

#include "engine/TestFolder.h"

#include "core/NativePath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace PxaCli;

namespace {

TEST(PathRules, PackageSuffixIsAppendedByTheFinalSuffix)
{
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        { "report", "report.pxa" },
        { "report.final", "report.final.pxa" },
        { "report.PXA", "report.PXA" },
        { "report.pxa", "report.pxa" },
        { "dir.pxa/report", "dir.pxa/report.pxa" },
        { "report.pxak", "report.pxak.pxa" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(packagePathFor(c.given), c.expected) << c.given;
}

TEST(PathRules, PathsBecomeAbsoluteAndNormal)
{
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(absolutePath("a/./b/../c/"), std::string(cwd) + "/a/c");
    EXPECT_EQ(absolutePath("/x//y/"), "/x/y");
    EXPECT_EQ(absolutePath("/"), "/");
}

class Collect : public ::testing::Test {
protected:
    void touch(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    std::vector<std::string> collected(const std::vector<std::string>& paths, std::string* warnings = nullptr)
    {
        std::ostringstream out;
        std::ostringstream err;
        Console console(out, err, false);
        PxaUtils::FileSet files;
        for (const std::string& path : paths)
            EXPECT_TRUE(collectFiles(path, files, console)) << err.str();
        if (warnings)
            *warnings = err.str();
        std::vector<std::string> result;
        for (const std::u16string& file : files)
            result.push_back(PxaUtils::nativeFromPath(file));
        return result;
    }
    std::string at(const char* relative) const { return (folder.path() / relative).string(); }

    TestFolder folder;
};

TEST_F(Collect, FoldersGiveEveryFileBelowThemHiddenOnesIncluded)
{
    touch(folder.path() / "in/a.txt");
    touch(folder.path() / "in/.h.txt");
    touch(folder.path() / "in/s/b.txt");
    std::filesystem::create_directories(folder.path() / "in/empty");
    // A file given together with the folder that holds it counts once.
    EXPECT_EQ(collected({ at("in"), at("in/a.txt") }),
        (std::vector<std::string> { at("in/.h.txt"), at("in/a.txt"), at("in/s/b.txt") }));
    EXPECT_TRUE(collected({ at("in/empty") }).empty());
}

TEST_F(Collect, LinksAreFollowedButNoFolderIsEnteredTwice)
{
    touch(folder.path() / "in/s/b.txt");
    std::filesystem::create_directory_symlink(folder.path() / "in", folder.path() / "in/s/loop");
    std::filesystem::create_symlink(folder.path() / "missing", folder.path() / "in/broken");
    ASSERT_EQ(::mkfifo(at("in/pipe").c_str(), 0600), 0);
    std::string warnings;
    EXPECT_EQ(collected({ at("in") }, &warnings), (std::vector<std::string> { at("in/s/b.txt") }));
    EXPECT_NE(warnings.find("left out '" + at("in/broken") + "'"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("left out '" + at("in/pipe") + "': not a regular file"), std::string::npos) << warnings;
}

TEST_F(Collect, AMissingPathIsAnError)
{
    std::ostringstream out;
    std::ostringstream err;
    Console console(out, err, false);
    PxaUtils::FileSet files;
    EXPECT_FALSE(collectFiles(at("gone"), files, console));
    EXPECT_EQ(err.str(), "parcelix-cli: error: cannot find '" + at("gone") + "'\n");
}

TEST_F(Collect, PrivateFoldersAreLeftOutOrRefusedAndOddNamesAreKept)
{
    const ScopedEnv dataHome("XDG_DATA_HOME", at("home/share"));
    touch(folder.path() / "home/caf\xe9 a\\b.txt");
    touch(folder.path() / "home/share/Parcelix Keys/owner.p8");
    std::string warnings;
    const std::vector<std::string> files = collected({ at("home") }, &warnings);
    EXPECT_EQ(files, std::vector<std::string> { at("home/caf\xe9 a\\b.txt") });
    EXPECT_NE(warnings.find("left out '" + at("home/share/Parcelix Keys") + "': it holds your private keys"),
        std::string::npos) << warnings;

    std::ostringstream out;
    std::ostringstream err;
    Console console(out, err, false);
    PxaUtils::FileSet refused;
    EXPECT_FALSE(collectFiles(at("home/share/Parcelix Keys"), refused, console));
    EXPECT_TRUE(refused.empty());
    EXPECT_NE(err.str().find("refusing to pack"), std::string::npos) << err.str();
}

} // namespace
