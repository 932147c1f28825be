#include "PathRules.h"

#include "engine/support/TestFolder.h"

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
    // The last suffix of the last component decides, with case ignored. dir.pxa/report therefore
    // still gets .pxa, and so does report.pxak, whose suffix merely begins like the right one.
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

// The folders named here are not created, so the paths are worked out as text. In a/./b/../c/ the
// dot goes, b is cancelled by the .. after it and the last slash is dropped, leaving a/c.
TEST(PathRules, PathsBecomeAbsoluteAndNormal)
{
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(absolutePath("a/./b/../c/"), std::string(cwd) + "/a/c");
    EXPECT_EQ(absolutePath("/x//y/"), "/x/y");
    EXPECT_EQ(absolutePath("/"), "/");
}

TEST(PathRules, StoredNamesFollowTheArgumentAsTarHasIt)
{
    // stripped reports a dropped .., not a dropped leading slash. In a/../../x the first ..
    // cancels a and the second has nothing left to cancel, so it is removed and the flag is set.
    // In //srv/../www/ the .. is used up by srv, and the flag stays false.
    const struct {
        const char* argument;
        const char* stored;
        bool stripped;
    } cases[] = {
        { "report.pdf", "report.pdf", false },
        { "./docs/", "docs", false },
        { "a/./b/../c", "a/c", false },
        { "../x/y", "x/y", true },
        { "../../x", "x", true },
        { "a/../../x", "x", true },
        { "..", "", true },
        { ".", "", false },
        { "/etc/hosts", "etc/hosts", false },
        { "//srv/../www/", "www", false },
    };
    for (const auto& c : cases) {
        bool stripped = false;
        EXPECT_EQ(storedPathOf(c.argument, stripped), c.stored) << c.argument;
        EXPECT_EQ(stripped, c.stripped) << c.argument;
    }
}

class Collect : public ::testing::Test {
protected:
    void touch(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    // The source paths collected, in file set order, each with its stored path.
    std::vector<std::string> collected(const std::vector<std::string>& paths, std::string* warnings = nullptr)
    {
        std::ostringstream out;
        std::ostringstream err;
        Console console(out, err, false);
        PackedFiles packed;
        for (const std::string& path : paths)
            EXPECT_TRUE(collectFiles(path, folder.path().string(), false, packed, console)) << err.str();
        if (warnings)
            *warnings = err.str();
        std::vector<std::string> result;
        for (const std::u16string& file : packed.files)
            result.push_back(PxaUtils::nativeFromPath(file) + " as " + PxaUtils::nativeFromPath(packed.storedPath(file)));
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
    EXPECT_EQ(collected({ "in", "in/a.txt" }),
        (std::vector<std::string> { at("in/.h.txt") + " as in/.h.txt", at("in/a.txt") + " as in/a.txt",
            at("in/s/b.txt") + " as in/s/b.txt" }));
    EXPECT_EQ(collected({ at("in/s") }), (std::vector<std::string> { at("in/s/b.txt") + " as " + at("in/s/b.txt").substr(1) }))
        << "an absolute argument is stored without its leading '/'";
    EXPECT_EQ(collected({ "in/s/.." }).size(), 3u);
    // An empty folder is a success here, as collected() expects true; the encrypt command is what
    // refuses to pack nothing.
    EXPECT_TRUE(collected({ at("in/empty") }).empty());
}

TEST_F(Collect, LinksAreFollowedButNoFolderIsEnteredTwice)
{
    touch(folder.path() / "in/s/b.txt");
    // loop leads back to in, above itself. Without a record of visited folders the walk would go
    // on through in/s/loop/s/loop; b.txt is expected once, under its direct path.
    std::filesystem::create_directory_symlink(folder.path() / "in", folder.path() / "in/s/loop");
    std::filesystem::create_symlink(folder.path() / "missing", folder.path() / "in/broken");
    // Opening a pipe for reading normally blocks until a writer appears, so it has to be
    // recognized by its type and left out unopened.
    ASSERT_EQ(::mkfifo(at("in/pipe").c_str(), 0600), 0);
    std::string warnings;
    EXPECT_EQ(collected({ "in" }, &warnings), (std::vector<std::string> { at("in/s/b.txt") + " as in/s/b.txt" }));
    EXPECT_NE(warnings.find("left out '" + at("in/broken") + "'"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("left out '" + at("in/pipe") + "': not a regular file"), std::string::npos) << warnings;
}

// In the second row a/x.txt and b/a/x.txt have the same name relative to their base folders. In
// the third, ../a taken from b/c is b/a, and dropping the .. gives a/x.txt again.
TEST_F(Collect, AMissingPathAndTwoFilesUnderOneNameAreErrors)
{
    touch(folder.path() / "a/x.txt");
    touch(folder.path() / "b/a/x.txt");
    std::filesystem::create_directories(folder.path() / "b/c");
    // Each argument with the folder it is taken from (as after -C).
    const struct {
        std::vector<std::pair<std::string, std::string>> arguments;
        std::string message;
    } cases[] = {
        { { { "", "gone" } }, "parcelix-cli: error: cannot find 'gone': there is no such file or folder\n" },
        { { { "", "a/x.txt" }, { "b", "a/x.txt" } }, "parcelix-cli: error: two files would be stored as 'a/x.txt'" },
        { { { "", "a" }, { "b/c", "../a" } }, "parcelix-cli: error: two files would be stored as 'a/x.txt'" },
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        Console console(out, err, false);
        PackedFiles packed;
        bool collectedAll = true;
        // packed is shared by the arguments of a row, or no collision could be seen. The && stops
        // at the first failure, so later arguments add no further errors.
        for (const auto& [base, argument] : c.arguments)
            collectedAll = collectedAll && collectFiles(argument, (folder.path() / base).string(), false, packed, console);
        EXPECT_FALSE(collectedAll) << c.message;
        EXPECT_EQ(err.str().rfind(c.message, 0), 0u) << err.str();
    }
}

TEST_F(Collect, PrivateFoldersAreLeftOutOrRefusedAndOddNamesAreKept)
{
    const ScopedEnv dataHome("XDG_DATA_HOME", at("home/share"));
    touch(folder.path() / "home/caf\xe9 a\\b.txt");
    touch(folder.path() / "home/share/Parcelix Keys/owner.p8");
    std::string warnings;
    // Met on the way down from home, the key folder is skipped with a warning and the rest is
    // collected. Named directly, as below, it is an error and nothing is added.
    const std::vector<std::string> files = collected({ at("home") }, &warnings);
    EXPECT_EQ(files, std::vector<std::string> { at("home/caf\xe9 a\\b.txt") + " as " + at("home/caf\xe9 a\\b.txt").substr(1) });
    EXPECT_NE(warnings.find("left out '" + at("home/share/Parcelix Keys") + "': it holds your private keys"),
        std::string::npos) << warnings;

    std::ostringstream out;
    std::ostringstream err;
    Console console(out, err, false);
    PackedFiles refused;
    EXPECT_FALSE(collectFiles(at("home/share/Parcelix Keys"), "/", false, refused, console));
    EXPECT_TRUE(refused.files.empty());
    EXPECT_NE(err.str().find("refusing to pack"), std::string::npos) << err.str();
}

} // namespace
