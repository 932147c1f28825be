// The command line as shell users expect it, run as the real program: the
// standard streams and their failures, stored names as tar makes them, what
// cannot be read, signals, and what a package reveals on the disk.

#include "CliTestSupport.h"

#include "contacts/ContactRecord.h"
#include "contacts/XmlConfig.h"
#include "core/Utf.h"
#include "package/PackageEngine.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using CliTest::Outcome;

namespace {

// Every test starts with the identity Alice, the contact Bob and a folder docs holding a.txt (6
// bytes) and sub/b.bin (5000 bytes). These sizes and names come back in the expected listings, so
// a change here has to be followed there.
class Conventions : public CliTest::CliFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test works
        // on a half-made store.
        ASSERT_EQ(init("Alice").status, 0);
        ASSERT_EQ(run({ "import", keyFile("Bob", 7).string() }).status, 0);
        write("docs/a.txt", "first\n");
        write("docs/sub/b.bin", std::string(5000, 'b'));
    }

    // The path has to be relative: joining an absolute one would discard the work folder and write
    // outside it.
    std::filesystem::path write(const std::string& relative, const std::string& bytes)
    {
        const std::filesystem::path path = work() / relative;
        std::filesystem::create_directories(path.parent_path());
        CertTest::writeBytes(path, bytes);
        return path;
    }

    // Runs a bash script in the work folder with $CLI naming the program,
    // after `prefix` (setpriv ...); the status is 128 + N for a death by
    // signal N, as a shell reports it.
    Outcome shell(const std::string& script, const std::string& prefix = std::string())
    {
        // The script and the captured streams lie beside the work folder, not in it, so they are
        // never packed or found by a script that works on its current folder.
        const std::filesystem::path root = work().parent_path();
        // Running a script file rather than passing text to bash -c lets a script use quotes
        // freely.
        CertTest::writeBytes(root / "script.sh", script + "\n");
        // The prefix stands between the CLI assignment and bash, so it may be a further variable
        // assignment or a program that starts bash. The outer shell opens the redirections itself,
        // before any prefix program changes the user. Standard input is empty unless the script
        // redirects it.
        const std::string command = "cd '" + work().string() + "' && CLI='" + PXA_CLI_PATH + "' " + prefix
            + " /bin/bash '" + (root / "script.sh").string() + "' >'" + (root / "stdout").string() + "' 2>'"
            + (root / "stderr").string() + "' </dev/null";
        const int status = std::system(command.c_str());
        Outcome result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = contentOf(root / "stdout");
        result.err = contentOf(root / "stderr");
        return result;
    }

    // A file that cannot be opened reads as an empty string, so comparing with non-empty text also
    // proves that the file exists.
    static std::string contentOf(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string listed(const std::string& package)
    {
        const Outcome list = run({ "list", (work() / package).string() });
        EXPECT_EQ(list.status, 0) << list.err;
        return list.out;
    }

    // Files under the temporary folder (the fixture's root) other than the
    // fixture's own folders and files.
    std::vector<std::string> temporaryLeftovers() const
    {
        std::vector<std::string> names;
        // Looks at direct entries only. A further helper file placed in the root has to be added
        // to the names below, or it would count as a leftover.
        for (const auto& entry : std::filesystem::directory_iterator(work().parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name != "work" && name != "data" && name != "config" && name != "stdout" && name != "stderr"
                && name != "script.sh")
                names.push_back(name);
        }
        return names;
    }
};

TEST_F(Conventions, PackagesFlowThroughPipesInAndOut)
{
    const Outcome piped = shell("$CLI encrypt -qo - -r Bob --self docs | $CLI list -");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "           6  docs/a.txt\n        5000  docs/sub/b.bin\n");
    // list names the signer as decrypt does.
    EXPECT_EQ(CliTest::withoutSigningDate(piped.err), "parcelix-cli: signature: Signed by Alice.\n");

    const Outcome made = shell("$CLI encrypt -o - --self docs > out.pxa");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.err.find("Successfully"), std::string::npos) << "the sentence goes to standard error";
    EXPECT_EQ(listed("out.pxa"), piped.out);

    const struct {
        const char* script;
        const char* expected;
    } readers[] = {
        { "$CLI list <(cat out.pxa)", "docs/sub/b.bin" },
        { "$CLI info - < out.pxa", "You are among the recipients." },
        { "mkdir -p in && cd in && $CLI decrypt -q - < ../out.pxa && cat docs/a.txt", "first\n" },
        { "mkdir -p in2 && cat out.pxa | $CLI decrypt -q - -d in2 && cat in2/docs/a.txt", "first\n" },
        { "cat out.pxa | $CLI decrypt --to-stdout - docs/a.txt", "first\n" },
        { "$CLI decrypt -O out.pxa docs/sub | wc -c", "5000" },
    };
    for (const auto& reader : readers) {
        const Outcome read = shell(reader.script);
        EXPECT_EQ(read.status, 0) << reader.script << ": " << read.err;
        EXPECT_NE(read.out.find(reader.expected), std::string::npos) << reader.script << ": " << read.out;
    }
    EXPECT_TRUE(temporaryLeftovers().empty());

    const Outcome empty = shell("$CLI list - < /dev/null");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "parcelix-cli: error: This file is not a valid Parcelix package file.\n");
}

TEST_F(Conventions, AFailedWriteOfTheStandardOutputIsAnError)
{
    ASSERT_EQ(shell("$CLI encrypt -qo p --self docs").status, 0);
    for (const char* script : { "$CLI contacts", "$CLI --help", "$CLI encrypt --help", "$CLI --version",
             "$CLI list p.pxa", "$CLI info p.pxa", "$CLI encrypt -o - --self docs", "$CLI decrypt -O p.pxa" }) {
        const Outcome full = shell(std::string(script) + " > /dev/full");
        EXPECT_EQ(full.status, 1) << script;
        EXPECT_NE(full.err.find("parcelix-cli: error: cannot write the standard output: no space left on the device\n"),
            std::string::npos)
            << script << ": " << full.err;
    }
    EXPECT_TRUE(temporaryLeftovers().empty());
}

TEST_F(Conventions, NamesAreStoredAsGivenAndDashCChangesTheFolder)
{
    write("other/a.txt", "other a");
    write("far/docs/a.txt", "far");
    const std::string absolute = (work() / "docs/a.txt").string().substr(1);
    const struct {
        std::string arguments;
        std::string names;
    } cases[] = {
        { "docs/a.txt", "docs/a.txt" },
        { "./docs/sub/", "docs/sub/b.bin" },
        { "-C docs sub a.txt", "a.txt sub/b.bin" },
        { "-C docs/sub . -C .. a.txt", "a.txt b.bin" },
        { "-C other ../docs/sub", "docs/sub/b.bin" },
        { "-C far docs/a.txt -C ../docs sub", "sub/b.bin docs/a.txt" },
        { "-C docs/sub/../.. docs/a.txt", "docs/a.txt" },
        { (work() / "docs/a.txt").string(), absolute }, // absolute paths keep their folders
    };
    for (const auto& c : cases) {
        const Outcome made = shell("$CLI encrypt -qo p --self " + c.arguments);
        ASSERT_EQ(made.status, 0) << c.arguments << ": " << made.err;
        std::istringstream lines(listed("p.pxa"));
        std::string names;
        for (std::string size, name; lines >> size >> name;)
            names += (names.empty() ? "" : " ") + name;
        EXPECT_EQ(names, c.names) << c.arguments;
    }
    EXPECT_NE(shell("$CLI encrypt -qo p --self -C other ../docs/sub").err.find("stored as 'docs/sub'"), std::string::npos)
        << "stripping a leading '..' is told";

    const Outcome clash = shell("$CLI encrypt -qo q --self docs/a.txt -C far docs/a.txt");
    EXPECT_EQ(clash.status, 1);
    EXPECT_NE(clash.err.find("two files would be stored as 'docs/a.txt'"), std::string::npos) << clash.err;
    const Outcome noFolder = shell("$CLI encrypt -qo q --self -C nowhere a.txt");
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_NE(noFolder.err.find("cannot use the folder 'nowhere' of -C: there is no such file or folder"), std::string::npos)
        << noFolder.err;
    EXPECT_FALSE(std::filesystem::exists(work() / "q.pxa"));
}

TEST_F(Conventions, DecryptDefaultsToTheCurrentFolderAndSaysWhenNothingWasEncrypted)
{
    ASSERT_EQ(shell("$CLI encrypt -qo p --self docs").status, 0);
    const Outcome here = shell("mkdir in && cd in && $CLI decrypt ../p.pxa");
    ASSERT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(contentOf(work() / "in/docs/a.txt"), "first\n");
    EXPECT_EQ(CliTest::withoutSigningDate(here.err), "parcelix-cli: signature: Signed by Alice.\n") << "an encrypted package tells only its signer";

    // A plain container, as the engine writes one for no recipients.
    PxaUtils::FileSet files;
    files.insert(PxaUtils::fromUtf8((work() / "docs/a.txt").string()));
    const PxaUtils::ContactRecord nobody;
    PxaUtils::PackageEngine engine(nobody);
    engine.setFiles(files);
    engine.setPackagePath(PxaUtils::fromUtf8((work() / "plain.pxa").string()));
    ASSERT_TRUE(engine.createPackage().ok());
    for (const char* script : { "mkdir -p plain && $CLI decrypt plain.pxa -d plain", "$CLI list plain.pxa" }) {
        const Outcome plain = shell(script);
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_NE(plain.err.find("parcelix-cli: warning: the package was not encrypted"), std::string::npos) << script;
    }
    EXPECT_EQ(contentOf(work() / "plain/a.txt"), "first\n");
}

TEST_F(Conventions, ExistingFilesAreRefusedUnlessReplacedOrKeptBoth)
{
    ASSERT_EQ(shell("$CLI encrypt -qo p --self docs && mkdir dest && $CLI decrypt -q p.pxa -d dest").status, 0);
    // Only a.txt is changed, yet the refusal names two files: what counts is that a file exists,
    // not whether its content differs.
    write("dest/docs/a.txt", "mine");
    const Outcome refused = shell("$CLI decrypt -q p.pxa -d dest");
    EXPECT_EQ(refused.status, 1);
    // rfind with position 0 gives 0 only if the text starts with the given string. The rest of the
    // hint is left open.
    EXPECT_EQ(refused.err.rfind("parcelix-cli: error: 2 files in '" + (work() / "dest").string()
                  + "' would be replaced; nothing was extracted:\n  " + (work() / "dest/docs/a.txt").string() + "\n  "
                  + (work() / "dest/docs/sub/b.bin").string() + "\nparcelix-cli: hint: --force replaces them",
                  0),
        0u)
        << refused.err;
    EXPECT_EQ(contentOf(work() / "dest/docs/a.txt"), "mine");

    // The number goes before the extension: a.txt becomes "a (2).txt", and the existing file is
    // left as it is.
    ASSERT_EQ(shell("$CLI decrypt -q p.pxa -d dest --keep-both").status, 0);
    EXPECT_EQ(contentOf(work() / "dest/docs/a.txt"), "mine");
    EXPECT_EQ(contentOf(work() / "dest/docs/a (2).txt"), "first\n");
    EXPECT_TRUE(std::filesystem::exists(work() / "dest/docs/sub/b (2).bin"));

    ASSERT_EQ(shell("$CLI decrypt -qf p.pxa -d dest").status, 0);
    EXPECT_EQ(contentOf(work() / "dest/docs/a.txt"), "first\n");
    // The two options contradict each other, which is a wrong command line (2) and not a failed
    // extraction (1).
    EXPECT_EQ(shell("$CLI decrypt p.pxa -d dest --force --keep-both").status, 2);
}

TEST_F(Conventions, QuietPrintsNothingOnSuccess)
{
    const std::string package = (work() / "p.pxa").string();
    const std::string key = (work() / "bob-copy").string();
    // The order matters: each command needs what the earlier ones left. The second decrypt finds
    // the files of the first and so needs --force; Bob is exported before he is removed, and comes
    // back from that copy, to which export has added .pxak.
    const std::vector<std::vector<std::string>> commands = {
        { "encrypt", "-qo", package, "--self", (work() / "docs").string() },
        { "decrypt", "--quiet", package, "-d", work().string() },
        { "decrypt", "--quiet", "--force", package, "-d", work().string() },
        { "export", "-q", "Bob", key },
        { "remove", "-q", "Bob" },
        { "import", "-q", key + ".pxak" },
    };
    for (const auto& command : commands) {
        // Standard error counts as a terminal here, which is where progress would be shown, so
        // quiet is tested under the harder condition.
        const Outcome quiet = run(command, true);
        EXPECT_EQ(quiet.status, 0) << command[0] << ": " << quiet.err;
        EXPECT_TRUE(quiet.out.empty()) << command[0] << ": " << quiet.out;
        EXPECT_TRUE(quiet.err.empty()) << command[0] << ": " << quiet.err;
    }
}

TEST_F(Conventions, ProgressNamesStoredFilesNeverTemporaryOnes)
{
    // The terminal flag turns on the progress lines that this test reads.
    const Outcome shown = run({ "encrypt", "-o", (work() / "p").string(), "--self", (work() / "docs").string() }, true);
    ASSERT_EQ(shown.status, 0) << shown.err;
    std::string stored = (work() / "docs/a.txt").string().substr(1);
    std::replace(stored.begin(), stored.end(), '/', '\\');
    EXPECT_NE(shown.err.find("Writing File: " + stored), std::string::npos) << shown.err;
    const Outcome opened = run({ "decrypt", (work() / "p.pxa").string(), "-d", work().string() }, true);
    ASSERT_EQ(opened.status, 0) << opened.err;
    // The capitals matter: the search is case-sensitive, so the .pxa of the package itself does
    // not match, while a temporary name beginning with PXA does.
    for (const Outcome* outcome : { &shown, &opened })
        EXPECT_EQ(outcome->err.find("PXA"), std::string::npos) << outcome->err;
}

TEST_F(Conventions, TheSettingToEncryptForYourselfIsFollowed)
{
    {
        // The program runs as another process and reads the setting from disk, so it has to be
        // written by the end of this block.
        PxaUtils::XmlConfig config;
        ASSERT_TRUE(config.load(PxaUtils::fromUtf8((dataFolder() / "PxaCfg.xml").string())).ok());
        ASSERT_TRUE(config.setBool(PxaUtils::ConfigKey::AutomaticallyAddToRecipients, true));
    }
    // The options win over the setting: --no-self leaves the user out although the setting is on.
    // With no options at all, the setting alone supplies the recipient.
    const struct {
        const char* options;
        const char* verdict;
    } cases[] = {
        { "-r Bob", "You are among the recipients." },
        { "-r Bob --no-self", "You are not among the recipients" },
        { "", "You are among the recipients." },
    };
    for (const auto& c : cases) {
        const Outcome made = shell(std::string("$CLI encrypt -qo p docs ") + c.options + " && $CLI info p.pxa");
        EXPECT_EQ(made.status, 0) << c.options << ": " << made.err;
        EXPECT_NE(made.out.find(c.verdict), std::string::npos) << c.options << ": " << made.out;
    }
    EXPECT_EQ(shell("$CLI encrypt -qo p docs --no-self").status, 2) << "nobody left to encrypt for";
}

TEST_F(Conventions, ListAndInfoWriteNothingAnywhere)
{
    ASSERT_EQ(shell("$CLI encrypt -qo p --self docs").status, 0);
    // A temporary folder that cannot exist: any temporary file would fail.
    for (const char* command : { "list", "info" }) {
        // /proc/version is a file, so no folder can be made below it, not even by root. The prefix
        // is used here as a variable assignment.
        const Outcome read = shell(std::string("$CLI ") + command + " p.pxa", "TMPDIR=/proc/version/none");
        EXPECT_EQ(read.status, 0) << command << ": " << read.err;
    }
    EXPECT_TRUE(temporaryLeftovers().empty());
}

TEST_F(Conventions, AFullDeviceIsNamedWithTheSystemsReason)
{
    const std::filesystem::path small = work() / "small";
    std::filesystem::create_directory(small);
    if (std::system(("mount -t tmpfs -o size=64k tmpfs '" + small.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    write("docs/big.bin", std::string(200000, 'x'));
    const Outcome full = shell("$CLI encrypt -qo small/p --self docs");
    const Outcome extracted = shell("$CLI encrypt -qo p --self docs && $CLI decrypt -q p.pxa -d small");
    const Outcome spooled = shell("$CLI encrypt -qo - --self docs >/dev/null", "TMPDIR='" + small.string() + "'");
    [[maybe_unused]] const int unmounted = std::system(("umount '" + small.string() + "'").c_str());
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "parcelix-cli: error: cannot write " + (small / "p.pxa").string() + ": no space left on the device\n");
    EXPECT_EQ(extracted.status, 1);
    EXPECT_EQ(extracted.err.rfind("parcelix-cli: error: cannot write " + (small / "docs/").string(), 0), 0u) << extracted.err;
    EXPECT_EQ(spooled.status, 1);
    EXPECT_EQ(spooled.err,
        "parcelix-cli: error: cannot write a temporary file in '" + small.string() + "': no space left on the device\n");
}

// Runs the remaining checks as an ordinary user, for whom permissions hold.
class UnreadableInput : public Conventions {
protected:
    void SetUp() override
    {
        // Permission bits do not stop root, so the checks need a switch to another user, which in
        // turn only root can make.
        if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0)
            GTEST_SKIP() << "needs root to become another user with setpriv";
        Conventions::SetUp();
        const std::string root = work().parent_path().string();
        // Opens the root folder to the other user, who has to pass through it to reach the work
        // folder and write there.
        ASSERT_EQ(std::system(("chown -R nobody:nogroup '" + root + "' && chmod 0755 '" + root + "'").c_str()), 0);
        write("docs/closed/secret.txt", "unreadable below");
        write("docs/c.txt", "unreadable file");
        // The two writes above ran as root and made new entries, so the ownership is set once
        // more. The modes are cleared last: one entry is a folder that cannot be entered, the
        // other a file that cannot be opened.
        ASSERT_EQ(std::system(("chown -R nobody:nogroup '" + root + "'").c_str()), 0);
        ::chmod((work() / "docs/closed").c_str(), 0);
        ::chmod((work() / "docs/c.txt").c_str(), 0);
    }

    // --clear-groups drops the supplementary groups inherited from root, which could otherwise
    // still grant access.
    Outcome asNobody(const std::string& script)
    {
        return shell(script, "setpriv --reuid=nobody --regid=nogroup --clear-groups");
    }
};

TEST_F(UnreadableInput, AFolderOrFileThatCannotBeReadStopsUnlessIgnored)
{
    const Outcome stopped = asNobody("$CLI encrypt -qo p --self docs");
    EXPECT_EQ(stopped.status, 1);
    EXPECT_NE(stopped.err.find("cannot read "), std::string::npos) << stopped.err;
    EXPECT_NE(stopped.err.find(": permission denied"), std::string::npos) << stopped.err;
    EXPECT_FALSE(std::filesystem::exists(work() / "p.pxa"));
    const Outcome file = asNobody("$CLI encrypt -qo p --self docs/c.txt");
    EXPECT_EQ(file.status, 1);
    EXPECT_NE(file.err.find("cannot read " + (work() / "docs/c.txt").string() + ": permission denied"), std::string::npos)
        << file.err;

    const Outcome skipped = asNobody("$CLI encrypt -qo p --self --ignore-failed-read docs && $CLI list p.pxa");
    ASSERT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_EQ(skipped.out, "           6  docs/a.txt\n        5000  docs/sub/b.bin\n");
    EXPECT_NE(skipped.err.find("warning: cannot read the folder " + (work() / "docs/closed").string()), std::string::npos)
        << skipped.err;
    EXPECT_NE(skipped.err.find("warning: cannot read " + (work() / "docs/c.txt").string()), std::string::npos)
        << skipped.err;
}

TEST_F(UnreadableInput, AReadOnlyFolderInTheDestinationRevealsNothingAndIsNamed)
{
    const Outcome opened = asNobody("mkdir -p dest/docs/sub && echo old > dest/docs/a.txt && chmod 0555 dest/docs/sub"
                                    " && $CLI encrypt -qo p --self docs/a.txt docs/sub && $CLI decrypt -q --force p.pxa -d dest");
    EXPECT_EQ(opened.status, 1);
    EXPECT_EQ(opened.err,
        "parcelix-cli: error: cannot write " + (work() / "dest/docs/sub/b.bin").string() + ": permission denied\n");
    EXPECT_EQ(contentOf(work() / "dest/docs/a.txt"), "old\n");
    EXPECT_TRUE(std::filesystem::is_empty(work() / "dest/docs/sub"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work() / "dest/docs"), {}), 2);
}

TEST_F(UnreadableInput, AFailureToWriteNamesTheFileItIsAbout)
{
    ASSERT_EQ(asNobody("$CLI encrypt -qo p --self docs/a.txt && mkdir -m 0555 ro").status, 0);
    const std::string w = work().string();
    const struct {
        const char* script;
        std::string message;
    } rows[] = {
        { "$CLI encrypt -qo nothere/x --self docs/a.txt", "cannot write " + w + "/nothere/x.pxa: there is no such file or folder" },
        { "$CLI encrypt -qo ro/x --self docs/a.txt", "cannot write " + w + "/ro/x.pxa: permission denied" },
        { "$CLI decrypt -q p.pxa -d ro", "cannot write " + w + "/ro: permission denied" },
    };
    for (const auto& row : rows) {
        const Outcome failed = asNobody(row.script);
        EXPECT_EQ(failed.status, 1) << row.script;
        EXPECT_EQ(failed.err, "parcelix-cli: error: " + row.message + "\n") << row.script;
    }
    EXPECT_TRUE(std::filesystem::is_empty(work() / "ro"));
}

// A contact's certificate that cannot be read for a moment keeps its entry
// and details; the warning names the file and the reason.
TEST_F(UnreadableInput, ACertificateThatCannotBeReadKeepsItsContact)
{
    const std::filesystem::path list = dataFolder() / "RecipientsList.xml";
    CertTest::writeBytes(list, "<Recipients><Recipient Name=\"Alice\"/>"
                               "<Recipient Name=\"Bob\"><EMail>bob@example.org</EMail></Recipient></Recipients>");
    const Outcome before = asNobody("$CLI contacts");
    const std::string bob = "Bob\t-\tbob@example.org\t";
    const size_t at = before.out.find(bob);
    ASSERT_NE(at, std::string::npos) << before.out << before.err;
    const std::string fingerprint = before.out.substr(at + bob.size(), 64);
    const std::filesystem::path der = dataFolder().parent_path() / "Parcelix Certificate Store" / (fingerprint + ".der");
    ASSERT_TRUE(std::filesystem::exists(der)) << der;

    ::chmod(der.c_str(), 0);
    const Outcome hidden = asNobody("$CLI contacts");
    EXPECT_EQ(hidden.status, 0) << hidden.err;
    EXPECT_EQ(hidden.out.find("Bob"), std::string::npos) << hidden.out;
    EXPECT_NE(hidden.err.find("the certificate file '" + der.string() + "' cannot be read (permission denied)"),
        std::string::npos)
        << hidden.err;
    EXPECT_EQ(hidden.err.find("repaired"), std::string::npos) << hidden.err;
    ::chmod(der.c_str(), 0600);
    EXPECT_NE(asNobody("$CLI contacts").out.find("Bob\t-\tbob@example.org"), std::string::npos);
}

// Export, backup and restore say why a file cannot be written or read, and
// name what stands in a backup's place; a FIFO there is never waited on.
TEST_F(UnreadableInput, ExportBackupAndRestoreNameTheSystemsReason)
{
    ASSERT_EQ(asNobody("mkdir -m 0555 ro && printf 'tiger lily 7\\ntiger lily 7\\n' >pass && $CLI backup -q a.p12 <pass"
                       " && cp a.p12 closed.p12 && chmod 0 closed.p12 && mkfifo fifo.p12 && mkdir folder.p12")
                  .status,
        0);
    const std::string w = work().string();
    const struct {
        const char* script;
        std::string message;
    } rows[] = {
        { "$CLI export Alice ro/x.pxak", "cannot write the key file 'ro/x.pxak': permission denied" },
        { "$CLI backup ro/x.p12 <pass", "cannot write the backup '" + w + "/ro/x.p12': permission denied" },
        { "$CLI restore closed.p12 <pass", "cannot restore from '" + w + "/closed.p12': permission denied" },
        { "$CLI restore fifo.p12 <pass", "cannot restore from '" + w + "/fifo.p12': not a regular file" },
        { "$CLI restore folder.p12 <pass", "cannot restore from '" + w + "/folder.p12': it is a folder" },
        { "$CLI restore ro/none.p12 <pass", "cannot find the backup 'ro/none.p12'" },
    };
    for (const auto& row : rows) {
        const Outcome failed = asNobody(row.script);
        EXPECT_EQ(failed.status, 1) << row.script;
        EXPECT_EQ(failed.err, "parcelix-cli: error: " + row.message + "\n") << row.script;
    }
    EXPECT_TRUE(std::filesystem::is_empty(work() / "ro"));
}

// A data home that cannot be written: the repair is made for the command
// alone, which goes on (a good key still opens a package), and one line says
// that nothing was saved. The next command repairs again.
TEST_F(UnreadableInput, AReadOnlyDataHomeIsRepairedForTheCommandOnlyAndSaysSo)
{
    ASSERT_EQ(asNobody("$CLI encrypt -qo p --self docs/a.txt").status, 0);
    const std::filesystem::path list = dataFolder() / "RecipientsList.xml";
    CertTest::writeBytes(list, "<Recipients><Recipient Name=\"Alice\"/></Recipients>"); // Bob's entry lost
    const std::filesystem::path home = dataFolder().parent_path();
    ASSERT_EQ(std::system(("chown -R nobody:nogroup '" + home.string() + "' && chmod -R a-w '" + home.string() + "'").c_str()), 0);

    const auto honest = [this](const std::string& err) {
        const std::string start = "parcelix-cli: warning: the data folder '" + dataFolder().string()
            + "' cannot be written (permission denied";
        const std::string end = "): the contact list was repaired for this command only, and the repair was not saved\n";
        return err.rfind(start, 0) == 0 && err.size() > end.size() && err.compare(err.size() - end.size(), end.size(), end) == 0
            && std::count(err.begin(), err.end(), '\n') == 1;
    };
    const Outcome listed = asNobody("$CLI contacts");
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("Bob\t-"), std::string::npos) << listed.out;
    EXPECT_TRUE(honest(listed.err)) << listed.err;
    const Outcome opened = asNobody("mkdir out && $CLI decrypt -q p.pxa -d out && find out -type f -exec cat {} +");
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.out, "first\n") << opened.err;
    EXPECT_TRUE(honest(opened.err)) << opened.err;
    EXPECT_EQ(contentOf(list), "<Recipients><Recipient Name=\"Alice\"/></Recipients>");
    [[maybe_unused]] const int writable = std::system(("chmod -R u+w '" + home.string() + "'").c_str());
}

// A signal during a long encryption stops it at once, leaves nothing behind,
// and the program then dies by that signal.
TEST_F(Conventions, StopSignalsEndTheWorkAndKillTheProgram)
{
    // Sparse, so it is quick to make but slow to pack.
    const std::filesystem::path big = work() / "big.bin";
    {
        std::ofstream(big).close();
        // 512 << 20 is 536870912 bytes, nearly all of it a hole that takes no disk space but has
        // to be read like data.
        std::filesystem::resize_file(big, 512u << 20);
    }
    for (const int signo : { SIGINT, SIGTERM, SIGHUP, SIGQUIT }) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child shares the test's streams after the fork, so they are replaced to keep its
            // output out of the test log.
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            const std::string out = (work() / "signalled").string();
            ::execl(PXA_CLI_PATH, PXA_CLI_PATH, "encrypt", "-o", out.c_str(), "--self", big.c_str(), nullptr);
            ::_exit(127);
        }
        // Wait until it is reading the file, then signal it.
        const std::string io = "/proc/" + std::to_string(child) + "/io";
        // Waits at most 500 times 10 ms, about 5 seconds, and then sends the signal in any case.
        for (int i = 0; i < 500; ++i) {
            // Opened anew in each round, because the kernel fills in the counters when the file is
            // read.
            std::ifstream stats(io);
            std::string key;
            unsigned long long value = 0;
            bool reading = false;
            // rchar counts the bytes the process has read so far. More than 16 << 20 = 16777216
            // means it is well past starting up and into the big file.
            while (stats >> key >> value)
                reading = reading || (key == "rchar:" && value > (16u << 20));
            if (reading)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(child, signo), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const auto took = std::chrono::steady_clock::now() - sent;
        // A program that caught the signal and then exited with a code of its own fails here, as
        // does a child whose execl failed and which left with 127.
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signo << " status " << status;
        EXPECT_EQ(WTERMSIG(status), signo);
        EXPECT_LT(took, std::chrono::seconds(2)) << "signal " << signo;
        EXPECT_TRUE(temporaryLeftovers().empty()) << "signal " << signo;
        // Neither the target package nor a partial one under a similar name may remain; rfind at
        // position 0 gives npos when the name does not start that way.
        for (const auto& entry : std::filesystem::directory_iterator(work()))
            EXPECT_EQ(entry.path().filename().string().rfind("signalled", 0), std::string::npos) << signo;
        for (const auto& entry : std::filesystem::directory_iterator(work()))
            EXPECT_EQ(entry.path().filename().string().rfind("PXA", 0), std::string::npos) << signo;
    }
    // set -m gives the background job default handling of SIGINT; without job control a
    // non-interactive shell starts such jobs with SIGINT ignored.
    const Outcome shown = shell("set -m; $CLI encrypt -qo p --self big.bin & sleep 0.3; kill -INT $!; wait $!; echo $?");
    EXPECT_EQ(shown.out, "130\n") << "a shell sees 128 + 2";
}

// A signal that comes once the result is reached (strace delivers it right
// after the last file, or the package, got its name) changes nothing of the
// message, and the program then dies by it.
TEST_F(Conventions, ASignalAfterTheResultKeepsTheResultsMessage)
{
    if (std::system("command -v strace >/dev/null") != 0)
        GTEST_SKIP() << "needs strace";
    ASSERT_EQ(shell("$CLI encrypt -qo p --self docs").status, 0);
    const std::string late = "strace -f -qq -o /dev/null -e inject=linkat:signal=SIGINT:when=";
    const Outcome opened = shell("mkdir d && " + late + "2 $CLI decrypt p.pxa -d d");
    EXPECT_EQ(opened.status, 130);
    EXPECT_NE(opened.out.find("Decryption has been completed Successfully"), std::string::npos) << opened.err;
    EXPECT_EQ(contentOf(work() / "d/docs/a.txt"), "first\n");
    EXPECT_EQ(contentOf(work() / "d/docs/sub/b.bin"), std::string(5000, 'b'));

    const Outcome made = shell(late + "1 $CLI encrypt -o q --self docs");
    EXPECT_EQ(made.status, 130);
    EXPECT_NE(made.out.find("Encryption has been completed Successfully"), std::string::npos) << made.err;
    EXPECT_EQ(listed("q.pxa"), listed("p.pxa"));
}

} // namespace
