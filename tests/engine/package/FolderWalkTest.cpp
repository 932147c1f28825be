// The file collection's folder walk: what it takes, what it reports instead
// of leaving out silently, and the private folders it never packs.

#include "core/NativePath.h"
#include "package/FolderWalk.h"

#include "engine/support/TestFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PxaUtils;
namespace fs = std::filesystem;

namespace {

void touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

struct Collected {
    std::set<std::string> files;   // native paths
    std::vector<std::pair<WalkIssue, std::string>> issues;
};

Collected walkAll(const std::vector<fs::path>& chosen)
{
    Collected out;
    FolderWalk walk([&](const std::u16string& path) { return out.files.insert(nativeFromPath(path)), true; },
        [&](const WalkReport& report) {
            out.issues.emplace_back(report.issue, report.path);
            return true;
        });
    for (const fs::path& path : chosen)
        walk.walk(path.string());
    return out;
}

class FolderWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = folder.path();
        // The private folders of a user whose data home is inside the test folder.
        dataHome = std::make_unique<ScopedEnv>("XDG_DATA_HOME", (root / "home/.local/share").string());
    }
    TestFolder folder;
    fs::path root;
    std::unique_ptr<ScopedEnv> dataHome;
};

} // namespace

TEST_F(FolderWalkTest, TakesEveryFileBelowAChosenFolderOnceAndNoFolder)
{
    touch(root / "f/a.txt");
    touch(root / "f/.hidden");
    touch(root / "f/s/b.txt");
    fs::create_directories(root / "f/empty");
    fs::create_directory_symlink(root / "f", root / "f/s/loop");   // a way back up
    fs::create_symlink(root / "f/a.txt", root / "f/s/alias.txt");  // a file reached by a link
    const Collected got = walkAll({ root / "f", root / "f/a.txt" });
    const std::string f = (root / "f").string();
    EXPECT_EQ(got.files, (std::set<std::string> { f + "/a.txt", f + "/.hidden", f + "/s/b.txt", f + "/s/alias.txt" }));
    EXPECT_TRUE(got.issues.empty());
}

TEST_F(FolderWalkTest, ReportsWhatItCannotTakeAndGoesOn)
{
    touch(root / "f/a.txt");
    fs::create_symlink(root / "nowhere", root / "f/broken");
    ASSERT_EQ(::mkfifo((root / "f/pipe").c_str(), 0600), 0);
    const Collected got = walkAll({ root / "gone.txt", root / "f" });
    EXPECT_EQ(got.files, std::set<std::string> { (root / "f/a.txt").string() });
    const std::vector<std::pair<WalkIssue, std::string>> issues(got.issues.begin(), got.issues.end());
    ASSERT_EQ(issues.size(), 3u);
    EXPECT_EQ(issues[0], std::make_pair(WalkIssue::Missing, (root / "gone.txt").string()));
    const std::set<std::pair<WalkIssue, std::string>> inFolder(issues.begin() + 1, issues.end());
    EXPECT_EQ(inFolder, (std::set<std::pair<WalkIssue, std::string>> {
        { WalkIssue::BrokenLink, (root / "f/broken").string() },
        { WalkIssue::NotRegular, (root / "f/pipe").string() } }));
}

TEST_F(FolderWalkTest, UnreadableFoldersAndFilesAreReportedToTheCaller)
{
    // Permissions only hold for an ordinary user: as root the walk runs in a
    // child that has become nobody, with its reports sent back through a pipe.
    touch(root / "f/ok.txt");
    touch(root / "f/secret.txt");
    touch(root / "f/closed/inside.txt");
    fs::permissions(root, fs::perms::all);
    fs::permissions(root / "f", fs::perms::all);
    fs::permissions(root / "f/ok.txt", fs::perms::all);
    fs::permissions(root / "f/secret.txt", fs::perms::none);
    fs::permissions(root / "f/closed", fs::perms::none);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
                                    || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(3);
        std::string text;
        FolderWalk walk([&](const std::u16string& path) { return text += "file " + nativeFromPath(path) + "\n", true; },
            [&](const WalkReport& report) {
                text += (report.issue == WalkIssue::Unreadable ? "unreadable " : "other ") + report.path + "\n";
                return true;
            });
        walk.setCheckReadable(true);
        walk.walk((root / "f").string());
        (void)!::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::multiset<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.insert(text.substr(start, end - start));
    const std::string f = (root / "f").string();
    EXPECT_EQ(lines, (std::multiset<std::string> { "file " + f + "/ok.txt", "unreadable " + f + "/secret.txt",
        "unreadable " + f + "/closed" }));
    fs::permissions(root / "f/closed", fs::perms::all);
}

TEST_F(FolderWalkTest, StopsWhenTheCallerSaysSo)
{
    for (int i = 0; i < 5; ++i)
        touch(root / "f" / ("file" + std::to_string(i)));
    touch(root / "g/more");
    int seen = 0;
    FolderWalk walk([&](const std::u16string&) { return ++seen < 2; }, [](const WalkReport&) { return true; });
    EXPECT_FALSE(walk.walk((root / "f").string()));
    EXPECT_FALSE(walk.walk((root / "g").string()));
    EXPECT_EQ(seen, 2);

    std::atomic_bool cancelled { true };
    seen = 0;
    FolderWalk cancelledWalk([&](const std::u16string&) { return ++seen, true; }, nullptr, &cancelled);
    EXPECT_FALSE(cancelledWalk.walk((root / "f").string()));
    EXPECT_EQ(seen, 0);
}

TEST_F(FolderWalkTest, PrivateFoldersAreSkippedInsideAChosenFolderAndRefusedWhenChosen)
{
    const fs::path home = root / "home";
    const fs::path share = home / ".local/share";
    touch(home / "notes.txt");
    touch(home / ".ssh/config");
    touch(share / "Parcelix Keys/owner.p8");
    touch(share / "Parcelix Certificate Store/index");
    touch(share / "Parcelix/PxaCfg.xml");
    touch(share / "other/kept.txt");
    // Links into a private folder, from inside the chosen folder and from outside.
    fs::create_directory_symlink(share / "Parcelix Keys", home / "keys-link");
    fs::create_symlink(share / "Parcelix Keys/owner.p8", home / "key-file-link");
    fs::create_directory_symlink(share / "Parcelix", root / "data-link");

    const Collected got = walkAll({ home });
    EXPECT_EQ(got.files, (std::set<std::string> { (home / "notes.txt").string(), (home / ".ssh/config").string(),
        (share / "other/kept.txt").string() }));
    std::set<std::string> skipped;
    for (const auto& [issue, path] : got.issues) {
        EXPECT_EQ(issue, WalkIssue::PrivateSkipped) << path;
        skipped.insert(path);
    }
    EXPECT_EQ(skipped, (std::set<std::string> { (share / "Parcelix Keys").string(),
        (share / "Parcelix Certificate Store").string(), (share / "Parcelix").string(), (home / "keys-link").string(),
        (home / "key-file-link").string() }));

    for (const fs::path& chosen : { share / "Parcelix Keys", share / "Parcelix Keys/owner.p8",
             share / "Parcelix Certificate Store/", root / "data-link", root / "data-link/PxaCfg.xml" }) {
        SCOPED_TRACE(chosen.string());
        const Collected refused = walkAll({ chosen });
        EXPECT_TRUE(refused.files.empty());
        ASSERT_EQ(refused.issues.size(), 1u);
        EXPECT_EQ(refused.issues[0].first, WalkIssue::PrivateRefused);
    }
}
