#include "CliTestSupport.h"

#include "contacts/ContactList.h"
#include "certstore/CertStore.h"
#include "identity/IdentityBackup.h"
#include "identity/KeyContainer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

using CliTest::Outcome;
using namespace PxaUtils;
namespace fs = std::filesystem;

namespace {

// The user's data under concurrency and crashes: the real program, run as
// several processes at once and killed at every step where it writes.
class DataSafety : public CliTest::CliFixture {
protected:
    // Starts the program with `args`; `stopAt` > 0 makes it kill itself at
    // that durable step. Standard input comes from `input` when given.
    pid_t start(const std::vector<std::string>& args, long stopAt = 0, const fs::path& input = {})
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (stopAt > 0)
                ::setenv("PARCELIX_TEST_KILL_AT_STEP", std::to_string(stopAt).c_str(), 1);
            const int null = ::open("/dev/null", O_RDWR);
            const int in = input.empty() ? null : ::open(input.c_str(), O_RDONLY);
            ::dup2(in, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<char*> argv { const_cast<char*>(PXA_CLI_PATH) };
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(PXA_CLI_PATH, argv.data());
            ::_exit(127);
        }
        return pid;
    }
    // The same under strace with `options` (its standard error goes to
    // /dev/null, so -o names where a trace goes).
    pid_t startTraced(const std::vector<std::string>& args, std::vector<std::string> options, const fs::path& input = {})
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            const int in = input.empty() ? null : ::open(input.c_str(), O_RDONLY);
            ::dup2(in, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<std::string> words { "strace", "-f", "-qq" };
            words.insert(words.end(), options.begin(), options.end());
            words.push_back(PXA_CLI_PATH);
            words.insert(words.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execvp("strace", argv.data());
            ::_exit(127);
        }
        return pid;
    }
    static int wait(pid_t pid)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }

    // The contacts as `contacts` lists them: "name\tmarker" per line, sorted.
    std::vector<std::string> listed(Outcome* outcome = nullptr)
    {
        const Outcome shown = run({ "contacts" });
        if (outcome)
            *outcome = shown;
        EXPECT_EQ(shown.status, 0) << shown.err;
        std::vector<std::string> lines;
        std::istringstream in(shown.out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(0, line.find('\t', line.find('\t') + 1)));
        // Lists passed in for comparison must be in sorted order too.
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // Runs `args` killed at step 1, 2, ... until it finishes on its own;
    // after each kill the next `contacts` must succeed and show either the
    // contacts from before or those from after the command.
    void killAtEveryStep(const std::vector<std::string>& args, const std::vector<std::string>& before,
        const std::vector<std::string>& after, const fs::path& input = {})
    {
        const fs::path saved = work() / "saved-data";
        fs::remove_all(saved);
        // The folder may be missing, as in the restore test, which removes it just before;
        // fs::copy throws when its source does not exist.
        fs::create_directories(m_data());
        fs::copy(m_data(), saved, fs::copy_options::recursive);
        int killed = 0;
        for (long step = 1; step < 60; ++step) {
            // Each round starts again from the saved data. Otherwise leftovers of the previous
            // kill would change which writes the next run makes, and the step number would no
            // longer mean the same point.
            fs::remove_all(m_data());
            fs::copy(saved, m_data(), fs::copy_options::recursive);
            const int status = wait(start(args, step, input));
            // No signal means the command ended before reaching `step`. A command with 6 steps is
            // killed in rounds 1 to 6 and must exit with 0 in round 7, leaving `killed` at 6.
            if (!WIFSIGNALED(status)) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[0] << " at step " << step;
                break;
            }
            ++killed;
            Outcome shown;
            const std::vector<std::string> now = listed(&shown);
            EXPECT_TRUE(now == before || now == after) << args[0] << " killed at step " << step << ":\n"
                                                       << shown.out << shown.err;
        }
        // Guards against an empty pass: if the kill setting had no effect, the first round would
        // finish normally and no state after a kill would have been looked at.
        EXPECT_GT(killed, 4) << args[0] << " has steps to be killed at";
        std::cerr << args[0] << ": killed at " << killed << " steps\n";
        EXPECT_EQ(listed(), after);
    }

    // The parent of the contact list's folder also holds the keys and the certificate store, so
    // copying or removing it covers them together.
    fs::path m_data() const { return dataFolder().parent_path(); }
};

TEST_F(DataSafety, EightImportsAtOnceAllLand)
{
    ASSERT_EQ(init("Alice").status, 0);
    std::vector<std::string> expected { "Alice\t*" };
    std::vector<pid_t> running;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "Contact" + std::to_string(i);
        running.push_back(start({ "import", keyFile(name, 100 + i).string(), "--email", name + "@example.org" }));
        expected.push_back(name + "\t-");
    }
    for (const pid_t pid : running) {
        const int status = wait(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Outcome shown;
    EXPECT_EQ(listed(&shown), expected);
    EXPECT_EQ(shown.err, "") << "the list and the store are in step: nothing to repair";
    // listed() drops the third column, so the address is looked for in the raw output.
    EXPECT_NE(shown.out.find("Contact5\t-\tContact5@example.org"), std::string::npos);
}

TEST_F(DataSafety, TwoImportsOfOneContactAtOnceAddItOnce)
{
    ASSERT_EQ(init("Alice").status, 0);
    const fs::path bob = keyFile("Bob", 7);
    std::vector<pid_t> running;
    // Four processes import the same file, started before the first is waited for. Exactly one may
    // exit with 0; the other three must report failure.
    for (int i = 0; i < 4; ++i)
        running.push_back(start({ "import", bob.string() }));
    int added = 0;
    for (const pid_t pid : running)
        added += WEXITSTATUS(wait(pid)) == 0;
    EXPECT_EQ(added, 1);
    EXPECT_EQ(listed(), (std::vector<std::string> { "Alice\t*", "Bob\t-" }));
    const std::string list = [&] {
        const std::vector<uint8_t> bytes = CertTest::readBytes(dataFolder() / "RecipientsList.xml");
        return std::string(bytes.begin(), bytes.end());
    }();
    EXPECT_EQ(list.find("Name=\"Bob\""), list.rfind("Name=\"Bob\"")) << list;
}

TEST_F(DataSafety, KilledAtAnyStepOfInitTheNextCommandWorks)
{
    CertTest::seedKeyContainer(u"Alice");
    killAtEveryStep({ "init", "Alice" }, {}, { "Alice\t*" });
}

TEST_F(DataSafety, KilledWhileTheKeyIsSavedNoHalfKeyIsTaken)
{
    // Without a seeded container init makes and saves a key first.
    for (long step = 1; step <= 2; ++step) {
        // Clearing the data makes every round create a new key, so steps 1 and 2 fall within that
        // work.
        fs::remove_all(m_data());
        const int status = wait(start({ "init", "Alice" }, step));
        ASSERT_TRUE(WIFSIGNALED(status)) << step;
        EXPECT_EQ(listed(), std::vector<std::string> {});
        // The same command must succeed after the kill with no cleaning up in between, and leave a
        // key that loads.
        const Outcome again = run({ "init", "Alice" });
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(KeyContainer::loadKey(u"Alice"));
    }
}

TEST_F(DataSafety, KilledAtAnyStepOfImportOrRemoveNothingDoneIsLost)
{
    ASSERT_EQ(init("Alice").status, 0);
    ASSERT_EQ(run({ "import", keyFile("Carol", 3).string() }).status, 0);
    const std::vector<std::string> two { "Alice\t*", "Carol\t-" };
    const std::vector<std::string> three { "Alice\t*", "Bob\t-", "Carol\t-" };
    killAtEveryStep({ "import", keyFile("Bob", 2).string(), "--email", "bob@example.org" }, two, three);
    // Relies on the call before it: its last round ran to the end and left Bob in the data, which
    // is the `three` this one starts from.
    killAtEveryStep({ "remove", "Bob" }, three, two);
}

TEST_F(DataSafety, KilledAtAnyStepOfRestoreTheNextCommandWorks)
{
    ASSERT_EQ(init("Alice").status, 0);
    const fs::path input = work() / "passphrase.txt";
    // The file serves both backup and restore. start() opens it anew for every run, so each round
    // reads the passphrase from the first line.
    CertTest::writeBytes(input, "tiger lily 7\ntiger lily 7\n");
    const fs::path backup = work() / "alice.p12";
    ASSERT_EQ(WEXITSTATUS(wait(start({ "backup", backup.string() }, 0, input))), 0);
    fs::remove_all(m_data());
    killAtEveryStep({ "restore", backup.string() }, {}, { "Alice\t*" }, input);
}

TEST_F(DataSafety, TheToolNeverDumpsItsMemory)
{
    // restore waits for the passphrase on a pipe kept open; meanwhile the
    // running program's limits are read.
    const fs::path backup = work() / "backup.p12";
    CertTest::writeBytes(backup, "not looked at before the passphrase");
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const pid_t pid = ::fork();
    // The child must close its copy of the write end. While that copy is open, its standard input
    // would not reach end of file when the test closes the other one, and the wait below would
    // hang.
    if (pid == 0) {
        ::dup2(input[0], 0);
        ::close(input[1]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(PXA_CLI_PATH, PXA_CLI_PATH, "restore", backup.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    std::string limits;
    // The first reads may come before the program has set its limit, so the file is polled up to
    // 200 times, 50 ms apart, about 10 seconds. The two zeros are the soft and the hard limit.
    for (int tries = 0; tries < 200 && limits.find("Max core file size        0                    0") == std::string::npos;
         ++tries) {
        ::usleep(50 * 1000);
        const std::vector<uint8_t> bytes = CertTest::readBytes("/proc/" + std::to_string(pid) + "/limits");
        limits.assign(bytes.begin(), bytes.end());
    }
    ::close(input[1]);
    wait(pid);
    EXPECT_NE(limits.find("Max core file size        0                    0"), std::string::npos) << limits;
}

// A contact list and store apart are repaired and the user told on stderr;
// only data that cannot be read is refused, and then nothing is changed and
// no hint suggests deleting anything.
TEST_F(DataSafety, DataOutOfStepIsRepairedAndUnreadableDataLeftAlone)
{
    ASSERT_EQ(init("Alice").status, 0);
    ASSERT_EQ(run({ "import", keyFile("Bob", 2).string() }).status, 0);
    const fs::path list = dataFolder() / "RecipientsList.xml";

    // The store still holds Bob's certificate, so the list can be rebuilt from it.
    fs::remove(list);
    Outcome shown;
    EXPECT_EQ(listed(&shown), (std::vector<std::string> { "Alice\t*", "Bob\t-" }));
    EXPECT_NE(shown.err.find("warning: repaired: the contact 'Bob' was missing from the contact list"), std::string::npos)
        << shown.err;

    // Both kinds of mismatch at once: Ghost is listed without a certificate, and Bob has a
    // certificate but is not listed.
    CertTest::writeBytes(list, "<Recipients><Recipient Name=\"Alice\"/><Recipient Name=\"Ghost\"/></Recipients>");
    EXPECT_EQ(listed(&shown), (std::vector<std::string> { "Alice\t*", "Bob\t-" }));
    EXPECT_NE(shown.err.find("the contact list entry 'Ghost' had no certificate"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("the contact 'Bob' was missing"), std::string::npos) << shown.err;
    // A second run without messages shows that the repair was written to disk and not just made in
    // memory.
    EXPECT_EQ(listed(&shown).size(), 2u);
    EXPECT_EQ(shown.err, "") << "repaired once";

    CertTest::writeBytes(list, "<Recipients><Recipient Name=");
    for (const char* command : { "contacts", "remove" }) {
        const Outcome refused = command == std::string("contacts") ? run({ command }) : run({ command, "Bob" });
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("cannot be read"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("move the unreadable data aside"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.err.find("reset"), std::string::npos) << refused.err;
        // The stem matches "delete", "deleting" and "deletion" alike.
        EXPECT_EQ(refused.err.find("delet"), std::string::npos) << refused.err;
    }
    const std::vector<uint8_t> bytes = CertTest::readBytes(list);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "<Recipients><Recipient Name=");
    std::vector<CertRef> all;
    // Asks the store directly, since `contacts` refuses to run here. Two certificates mean the
    // refused `remove` left Bob's in place.
    ASSERT_TRUE(CertStore::enumerate(all).ok());
    EXPECT_EQ(all.size(), 2u);
}

// A FIFO or a file no version writes, where the contact list or the settings
// belong: the command ends at once and says why; nothing is rewritten.
TEST_F(DataSafety, AFifoOrADeepFileInPlaceOfTheDataEndsTheCommandWithTheReason)
{
    ASSERT_EQ(init("Alice").status, 0);
    const fs::path list = dataFolder() / "RecipientsList.xml";
    const fs::path settings = dataFolder() / "PxaCfg.xml";
    const std::vector<uint8_t> kept = CertTest::readBytes(list);
    std::string deep = "<Recipients>";
    for (int i = 0; i < 80000; ++i)
        deep += "<x>";
    for (int i = 0; i < 80000; ++i)
        deep += "</x>";
    deep += "</Recipients>";

    fs::remove(list);
    ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
    Outcome refused = run({ "contacts" });
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot be read (not a regular file)"), std::string::npos) << refused.err;

    fs::remove(list);
    CertTest::writeBytes(list, deep);
    refused = run({ "contacts" });
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot be read (nested deeper than 32 levels)"), std::string::npos) << refused.err;
    EXPECT_EQ(fs::file_size(list), deep.size()) << "never rewritten";

    CertTest::writeBytes(list, std::string(kept.begin(), kept.end()));
    fs::remove(settings);
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    const Outcome listed = run({ "contacts" });
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("Alice\t*"), std::string::npos) << listed.out;
    EXPECT_NE(listed.err.find("settings file '" + settings.string() + "' cannot be read (not a regular file)"),
        std::string::npos)
        << listed.err;
    EXPECT_TRUE(fs::is_fifo(settings));
}

// Every command leaves the whole data tree private before it uses it, the
// key among it, whether or not the command loads the key, and also when it
// then fails.
TEST_F(DataSafety, EveryCommandTightensTheWholeDataTree)
{
    ASSERT_EQ(init("Alice").status, 0);
    const fs::path home = dataFolder().parent_path();
    std::vector<fs::path> folders;
    std::vector<fs::path> files;
    for (const char* name : { "Parcelix", "Parcelix Keys", "Parcelix Certificate Store", "Parcelix Own Certificates" }) {
        folders.push_back(home / name);
        for (const auto& entry : fs::directory_iterator(home / name))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    }
    ASSERT_GE(files.size(), 5u);
    const std::string none = (work() / "none.pxa").string();
    const std::vector<std::vector<std::string>> commands { { "contacts" }, { "export", "Alice", (work() / "a").string() },
        { "remove", "Nobody" }, { "info", none }, { "list", none }, { "decrypt", none }, { "import", none },
        { "restore", none }, { "protect-key", "--unprotect-key" }, { "init", "Alice" } };
    for (const std::vector<std::string>& command : commands) {
        for (const fs::path& folder : folders)
            ::chmod(folder.c_str(), 0755);
        for (const fs::path& file : files)
            ::chmod(file.c_str(), 0644);
        (void)run(command);
        for (const fs::path& folder : folders)
            EXPECT_EQ(CertTest::modeOf(folder), 0700u) << command[0] << " " << folder;
        for (const fs::path& file : files)
            EXPECT_EQ(CertTest::modeOf(file), 0600u) << command[0] << " " << file;
    }
}

// On a nearly full disk an import either lands whole or leaves nothing, and
// its failure names the cause; so does a remove. The data home lies on a
// small file system of its own, filled to a few pages from full.
TEST_F(DataSafety, AFullDiskLeavesNothingOfAFailedImportAndSaysSo)
{
    const fs::path home = dataFolder().parent_path();
    fs::create_directories(home);
    if (std::system(("mount -t tmpfs -o size=1m tmpfs '" + home.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    struct Unmount {
        fs::path path;
        ~Unmount() { [[maybe_unused]] const int status = std::system(("umount '" + path.string() + "'").c_str()); }
    } unmount { home };
    ASSERT_EQ(init("Alice").status, 0);
    const fs::path bob = keyFile("Bob", 2);
    const fs::path filler = home / "filler";

    int failed = 0;
    int landed = 0;
    for (const int freePages : { 0, 1, 2, 3, 4, 8 }) {
        SCOPED_TRACE(freePages);
        {
            std::FILE* out = std::fopen(filler.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            const std::string page(4096, 'f');
            while (std::fwrite(page.data(), 1, page.size(), out) == page.size() && std::fflush(out) == 0) {
            }
            std::fclose(out);
            fs::resize_file(filler, fs::file_size(filler) / 4096 * 4096 - 4096 * static_cast<uintmax_t>(freePages));
        }
        const Outcome imported = run({ "import", bob.string(), "--email", "bob@example.org" });
        ++(imported.status == 0 ? landed : failed);
        if (imported.status == 0) {
            const Outcome removed = run({ "remove", "Bob" });
            if (removed.status != 0)
                EXPECT_NE(removed.err.find(": no space left on the device"), std::string::npos) << removed.err;
        } else {
            EXPECT_EQ(imported.err,
                "parcelix-cli: error: cannot add the contact 'Bob': no space left on the device\n");
        }
        fs::remove(filler);
        Outcome shown;
        const std::vector<std::string> names = listed(&shown);
        EXPECT_EQ(shown.err, "") << "nothing to repair";
        if (names.size() == 2) {
            EXPECT_EQ(names[1], "Bob\t-") << "a remove that failed keeps the contact whole";
            EXPECT_NE(shown.out.find("bob@example.org"), std::string::npos) << shown.out;
            ASSERT_EQ(run({ "remove", "Bob" }).status, 0);
        }
        for (const auto& entry : fs::recursive_directory_iterator(home))
            EXPECT_EQ(entry.path().filename().string().rfind(".pxa-", 0), std::string::npos) << entry.path();
    }
    EXPECT_GT(failed, 1);
    EXPECT_GT(landed, 0);
}

// An import killed at any step can be finished: the same import again
// either adds the contact or completes the entry the repair listed without
// its details, and the contact ends with them.
TEST_F(DataSafety, AKilledImportIsFinishedByImportingAgain)
{
    ASSERT_EQ(init("Alice").status, 0);
    const fs::path saved = work() / "saved";
    fs::copy(m_data(), saved, fs::copy_options::recursive);
    const std::vector<std::string> import { "import", keyFile("Bob", 2).string(), "--email", "bob@example.org" };
    int completed = 0;
    for (long step = 1; step < 60; ++step) {
        SCOPED_TRACE(step);
        fs::remove_all(m_data());
        fs::copy(saved, m_data(), fs::copy_options::recursive);
        if (!WIFSIGNALED(wait(start(import, step))))
            break;
        const bool whole = run({ "contacts" }).out.find("Bob\t-\tbob@example.org\t") != std::string::npos;
        const Outcome again = run(import);
        EXPECT_EQ(again.status, whole ? 1 : 0) << again.err; // a whole contact is a duplicate
        completed += again.out.find("without its details; they are added now") != std::string::npos;
        const Outcome shown = run({ "contacts" });
        EXPECT_NE(shown.out.find("Bob\t-\tbob@example.org\t"), std::string::npos) << shown.out << shown.err;
    }
    EXPECT_GT(completed, 0);
}

// A kill -9 while the files of an opening take their places leaves what the
// manual says it may: files under their names that are complete (a file to
// be replaced either still old or already new), the old versions of the
// files replaced so far under hidden ".PXA….tmp" names beside them (or a new
// one there that was about to take its place), the package's folders, and
// nothing outside the destination. strace kills it at chosen system calls of
// the reveal: before the first, a middle and the last link, in the middle of
// the exchanges of replaced files, and as the replaced files are removed.
TEST_F(DataSafety, KilledWhileTheFilesArePlacedOnlyCompleteFilesRemain)
{
    if (std::system("command -v strace >/dev/null") != 0)
        GTEST_SKIP() << "needs strace";
    ASSERT_EQ(init("Alice").status, 0);
    constexpr int Files = 1200;
    std::map<std::string, std::string> fresh; // path below the destination -> content
    std::map<std::string, std::string> old;   // the files there before, every tenth
    std::set<std::string> contents;
    for (int i = 0; i < Files; ++i) {
        const std::string folder = "src/d" + std::to_string(i % 3);
        const std::string path = folder + "/f" + std::to_string(i) + ".txt";
        fresh[path] = "new " + path + std::string(static_cast<size_t>(i % 97), 'n');
        if (i % 10 == 0)
            old[path] = "old " + path;
        fs::create_directories(work() / folder);
        CertTest::writeBytes(work() / path, fresh[path]);
    }
    for (const auto& [path, content] : fresh)
        contents.insert(content);
    for (const auto& [path, content] : old)
        contents.insert(content);
    ASSERT_EQ(run({ "encrypt", "-q", "--self", "-o", (work() / "p.pxa").string(), "-C", work().string(), "src" }).status, 0);
    fs::remove_all(work() / "src");

    const auto contentOf = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const fs::path root = work().parent_path();
    const fs::path destination = work() / "out";
    const auto outside = [&] {
        std::set<std::string> paths;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            if (it->path() == destination) {
                it.disable_recursion_pending();
                continue;
            }
            paths.insert(fs::relative(it->path(), root).string());
        }
        return paths;
    };
    const std::set<std::string> before = outside();
    const struct {
        const char* call;
        int when;
    } moments[] = { { "linkat", 1 }, { "linkat", Files / 2 }, { "linkat", Files }, { "renameat2", Files / 20 },
        { "unlinkat", 1 } };
    for (const auto& moment : moments) {
        const std::string at = std::string(moment.call) + ":" + std::to_string(moment.when);
        SCOPED_TRACE(at);
        fs::remove_all(destination);
        for (const auto& [path, content] : old) {
            fs::create_directories((destination / path).parent_path());
            CertTest::writeBytes(destination / path, content);
        }
        const std::string command = "cd '" + work().string() + "' && strace -f -qq -o /dev/null -e trace="
            + moment.call + " -e inject=" + moment.call + ":signal=SIGKILL:when=" + std::to_string(moment.when) + " '"
            + PXA_CLI_PATH + "' decrypt -q --force p.pxa -d out >/dev/null 2>&1";
        EXPECT_NE(std::system(command.c_str()), 0) << "not killed";

        size_t placed = 0;
        size_t hidden = 0;
        for (const auto& entry : fs::recursive_directory_iterator(destination)) {
            const std::string path = fs::relative(entry.path(), destination).string();
            const std::string name = entry.path().filename().string();
            if (entry.is_directory()) {
                EXPECT_TRUE(path == "src" || path.rfind("src/d", 0) == 0) << path;
                continue;
            }
            ASSERT_TRUE(entry.is_regular_file()) << path;
            const std::string content = contentOf(entry.path());
            if (name.rfind(".PXA", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp") {
                ++hidden;
                EXPECT_TRUE(contents.count(content)) << path << " holds no complete file";
                continue;
            }
            ASSERT_TRUE(fresh.count(path)) << path << " is not in the package";
            const bool isNew = content == fresh[path];
            EXPECT_TRUE(isNew || (old.count(path) && content == old[path])) << path << " is incomplete";
            placed += isNew ? 1 : 0;
        }
        std::cerr << at << ": " << placed << " of " << Files << " files placed, " << hidden << " hidden\n";
        EXPECT_EQ(outside(), before);

        // The next opening places everything.
        ASSERT_EQ(run({ "decrypt", "-q", "--force", (work() / "p.pxa").string(), "-d", destination.string() }).status, 0);
        for (const auto& [path, content] : fresh)
            EXPECT_EQ(contentOf(destination / path), content) << path;
    }
}

// Export and backup stopped at each system call that writes or names a file
// (strace kills the program as it enters the N-th call of one kind, for
// every N the command reaches): the target is as before (absent, or the file
// it replaces) or complete. What a stop can leave beside it is only a hidden
// temporary that carries this program's marker, and the next write into the
// folder clears it.
TEST_F(DataSafety, KilledAtAnyCallOfExportOrBackupTheTargetIsOldOrNew)
{
    if (std::system("command -v strace >/dev/null") != 0)
        GTEST_SKIP() << "needs strace";
    ASSERT_EQ(init("Alice").status, 0);
    const fs::path input = work() / "passphrase.txt";
    CertTest::writeBytes(input, "tiger lily 7\ntiger lily 7\n");
    ASSERT_EQ(run({ "export", "Alice", (work() / "reference.pxak").string() }).status, 0);
    const std::vector<uint8_t> exported = CertTest::readBytes(work() / "reference.pxak");
    const std::string old = "the file the command replaces";
    const fs::path folder = work() / "out";

    const auto complete = [&](const fs::path& path, bool backup) {
        if (!backup)
            return CertTest::readBytes(path) == exported;
        CertItem identity;
        return IdentityBackup::inspectBackup(path.u16string(), "tiger lily 7", identity).ok()
            && CertTest::modeOf(path) == 0600u;
    };
    // The folder's entries other than `target`.
    const auto others = [&](const fs::path& target) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path() != target)
                names.push_back(entry.path().filename().string());
        return names;
    };
    // The calls that change what is on disk. An open changes nothing that a
    // later one of these does not see at its entry, so opens are not stopped
    // at, nor mkdir: the data folders exist, and each of its calls fails.
    const std::vector<std::string> calls { "write", "fchmod", "fsync", "fdatasync", "fsetxattr", "fremovexattr",
        "linkat", "renameat", "renameat2", "unlinkat", "mkdirat", "ftruncate" };
    std::string callList;
    for (const std::string& call : calls)
        callList += (callList.empty() ? "" : ",") + call;
    const fs::path trace = work() / "trace.txt";
    for (const bool backup : { false, true }) {
        for (const bool replacing : { false, true }) {
            const std::string kind = std::string(backup ? "backup" : "export") + (replacing ? " over a file" : "");
            const fs::path target = folder / (backup ? "alice.p12" : "alice.pxak");
            const std::vector<std::string> args = backup ? std::vector<std::string> { "backup", target.string() }
                                                         : std::vector<std::string> { "export", "Alice", target.string() };
            const fs::path stdinFile = backup ? input : fs::path();
            const auto prepare = [&] {
                fs::remove_all(folder);
                fs::create_directories(folder);
                if (replacing)
                    CertTest::writeBytes(target, old);
            };
            // One traced run counts the calls of each kind.
            prepare();
            ASSERT_EQ(WEXITSTATUS(wait(startTraced(args, { "-o", trace.string(), "-e", "trace=" + callList }, stdinFile))), 0);
            std::map<std::string, long> counts;
            {
                std::ifstream lines(trace);
                // "PID  call(arguments) = result", the PID padded with spaces.
                for (std::string line; std::getline(lines, line);) {
                    const size_t name = line.find_first_not_of(' ', line.find(' '));
                    const size_t paren = line.find('(', name);
                    if (name != std::string::npos && paren != std::string::npos)
                        ++counts[line.substr(name, paren - name)];
                }
            }
            int killed = 0;
            int leftovers = 0;
            for (const std::string& call : calls) {
                for (long n = 1; n <= counts[call]; ++n) {
                    prepare();
                    const std::string at = kind + " killed at " + call + " " + std::to_string(n);
                    const int status = wait(startTraced(
                        args, { "-o", "/dev/null", "-e", "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(n) }, stdinFile));
                    ASSERT_TRUE(WIFSIGNALED(status)) << at;
                    ++killed;
                    const bool before = replacing
                        ? fs::exists(target) && CertTest::readBytes(target) == std::vector<uint8_t>(old.begin(), old.end())
                        : !fs::exists(target);
                    EXPECT_TRUE(before || complete(target, backup)) << at;
                    const std::vector<std::string> left = others(target);
                    leftovers += !left.empty();
                    for (const std::string& name : left)
                        EXPECT_TRUE(name.rfind(".PXA", 0) == 0 || name == ".parcelix-temporaries") << at << ": " << name;
                    if (left.empty())
                        continue;
                    EXPECT_EQ(WEXITSTATUS(wait(start(args, 0, stdinFile))), 0) << at;
                    EXPECT_TRUE(complete(target, backup)) << at;
                    EXPECT_EQ(others(target), std::vector<std::string> {}) << at << ", then run again";
                }
            }
            EXPECT_GT(killed, 4) << kind;
            std::cerr << kind << ": killed at " << killed << " calls, " << leftovers << " left a marked temporary\n";
        }
    }
}

} // namespace
