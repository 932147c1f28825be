#include "CliTestSupport.h"

#include "engine/support/IdentityBackupSupport.h"

#include "identity/KeyContainer.h"

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>

using CliTest::Outcome;
namespace fs = std::filesystem;

namespace {

// backup, restore and info. Passphrases reach the program on its standard
// input, so these commands run as the real program with the input piped in.
class BackupCommands : public CliTest::CliFixture {
protected:
    // Arguments and paths are wrapped in single quotes for the shell, so none of them may contain
    // a single quote itself.
    Outcome runPiped(const std::vector<std::string>& args, const std::string& input)
    {
        // popen connects only one direction, here the program's standard output, so the input and
        // the error text have to travel through files.
        const fs::path in = work() / "stdin.txt";
        const fs::path err = work() / "stderr.txt";
        CertTest::writeBytes(in, input);
        std::string command = std::string("'") + PXA_CLI_PATH + "'";
        for (const std::string& arg : args)
            command += " '" + arg + "'";
        command += " < '" + in.string() + "' 2> '" + err.string() + "'";
        Outcome result;
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[4096];
        size_t n = 0;
        // Reads until end of file before closing, so the program can finish writing and is not cut
        // off by a closed pipe.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            result.out.append(buffer, n);
        const int status = ::pclose(pipe);
        // pclose returns a wait status, not an exit code. An end other than a normal exit becomes
        // -1, which no exit code (0 to 255) can equal.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const std::vector<uint8_t> errBytes = CertTest::readBytes(err);
        result.err.assign(errBytes.begin(), errBytes.end());
        fs::remove(in);
        fs::remove(err);
        return result;
    }

    std::string text(const fs::path& path) const
    {
        const std::vector<uint8_t> bytes = CertTest::readBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(BackupCommands, BackupThenRestoreInAFreshHomeOpensOlderPackages)
{
    ASSERT_EQ(init("Alice").status, 0);
    const fs::path source = work() / "notes.txt";
    CertTest::writeBytes(source, "for my eyes only\n");
    ASSERT_EQ(run({ "encrypt", "-o", (work() / "old").string(), "--self", source.string() }).status, 0);

    const Outcome saved = runPiped({ "backup", (work() / "alice-key").string() }, "tiger lily 7\ntiger lily 7\n");
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.err.find("tiger"), std::string::npos) << "the passphrase is never shown";
    EXPECT_EQ(saved.err.find("12"), std::string::npos) << "nor its length";
    const fs::path backup = work() / "alice-key.p12";
    ASSERT_TRUE(fs::is_regular_file(backup));
    const fs::path package = work() / "old.pxa";

    // Another data home, as on a new computer; the backup and the package
    // stay where they are.
    CertTest::StoreHome fresh;
    const Outcome restored = runPiped({ "restore", backup.string() }, "tiger lily 7\n");
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.out.find("Restored your identity 'Alice'"), std::string::npos);
    EXPECT_NE(text(fresh.data() / "Parcelix" / "PxaCfg.xml").find("Alice"), std::string::npos);
    EXPECT_NE(text(fresh.data() / "Parcelix" / "RecipientsList.xml").find("Alice"), std::string::npos);

    const fs::path out = fresh.path() / "out";
    fs::create_directories(out);
    const Outcome opened = run({ "decrypt", package.string(), "-d", out.string() });
    ASSERT_EQ(opened.status, 0) << opened.err;
    bool found = false;
    for (const auto& item : fs::recursive_directory_iterator(out))
        found = found || (item.is_regular_file() && text(item.path()) == "for my eyes only\n");
    EXPECT_TRUE(found);

    // A second restore is refused: the identity exists now.
    const Outcome again = runPiped({ "restore", backup.string() }, "tiger lily 7\n");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
}

// A PKCS#12 file made elsewhere (here by openssl) restores as well, and its
// key then opens packages made for its certificate.
TEST_F(BackupCommands, RestoresABackupMadeByOpenssl)
{
    const fs::path key = work() / "key.pem";
    const fs::path cert = work() / "cert.pem";
    const fs::path p12 = work() / "elsewhere.p12";
    // -nodes leaves the key file without a passphrase, so openssl asks nothing. The CN becomes the
    // name that restore reports.
    ASSERT_EQ(BackupTest::runCommand("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + BackupTest::shellQuoted(key)
                  + " -out " + BackupTest::shellQuoted(cert) + " -subj '/CN=Erin Example' -days 30").status,
        0);
    ASSERT_EQ(BackupTest::runCommand("openssl pkcs12 -export -in " + BackupTest::shellQuoted(cert) + " -inkey "
                  + BackupTest::shellQuoted(key) + " -passout pass:kettle -out " + BackupTest::shellQuoted(p12)).status,
        0);

    const Outcome restored = runPiped({ "restore", p12.string() }, "kettle\n");
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.out.find("'Erin Example'"), std::string::npos) << restored.out;
    const fs::path source = work() / "note.txt";
    CertTest::writeBytes(source, "hello Erin\n");
    // No init has run in this test: --self can only mean the identity that the restore just
    // created.
    ASSERT_EQ(run({ "encrypt", "-o", (work() / "note").string(), "--self", source.string() }).status, 0);
    const fs::path out = work() / "out";
    fs::create_directories(out);
    const Outcome opened = run({ "decrypt", (work() / "note.pxa").string(), "-d", out.string() });
    EXPECT_EQ(opened.status, 0) << opened.err;
}

TEST_F(BackupCommands, BackupRefusesUnusablePassphrases)
{
    ASSERT_EQ(init("Alice").status, 0);
    const struct {
        const char* input;
        const char* message;
    } cases[] = {
        { "", "no passphrase" },
        { "\n\n", "must not be empty" },
        { "one phrase\ntwo phrase\n", "differ" },
        // Characters, not bytes: seven letters of two bytes each are too few.
        { "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\n\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\n",
            "at least 8 characters" },
        { "only once\n", "no passphrase" },
    };
    const fs::path target = work() / "key.p12";
    for (const auto& c : cases) {
        const Outcome result = runPiped({ "backup", target.string() }, c.input);
        EXPECT_EQ(result.status, 1) << c.input;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(target)) << c.input;
    }
    // Without an identity there is nothing to back up.
    CertTest::StoreHome empty;
    const Outcome none = runPiped({ "backup", target.string() }, "abc\nabc\n");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("init"), std::string::npos) << none.err;
}

TEST_F(BackupCommands, FailedRestoresChangeNothing)
{
    ASSERT_EQ(init("Alice").status, 0);
    ASSERT_EQ(runPiped({ "backup", (work() / "key.p12").string() }, "open sesame\nopen sesame\n").status, 0);
    const fs::path backup = work() / "key.p12";
    const fs::path notBackup = work() / "text.p12";
    CertTest::writeBytes(notBackup, "hello\n");

    CertTest::StoreHome fresh;
    const auto before = BackupTest::treeOf(fresh.path());
    const struct {
        fs::path file;
        const char* input;
        const char* message;
    } cases[] = {
        { backup, "Sesame\n", "passphrase is wrong" },
        { notBackup, "sesame\n", "not a key backup" },
        { work() / "missing.p12", "sesame\n", "cannot find" },
        { backup, "", "no passphrase" },
    };
    for (const auto& c : cases) {
        const Outcome result = runPiped({ "restore", c.file.string() }, c.input);
        EXPECT_EQ(result.status, 1) << c.file;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(BackupTest::treeOf(fresh.path()), before) << c.file;
    }
}

TEST_F(BackupCommands, InfoNamesKnownRecipientsWithoutOpening)
{
    ASSERT_EQ(init("Alice").status, 0);
    ASSERT_EQ(run({ "import", keyFile("Bob", 7).string() }).status, 0);
    ASSERT_EQ(run({ "import", keyFile("Carol", 8).string() }).status, 0);
    const fs::path source = work() / "plan.txt";
    CertTest::writeBytes(source, "plan\n");
    // --self, Bob and Carol make three recipients; the second package leaves out the user.
    ASSERT_EQ(run({ "encrypt", "-o", (work() / "three").string(), "--self", "-r", "Bob", "-r", "Carol", source.string() }).status, 0);
    ASSERT_EQ(run({ "encrypt", "-o", (work() / "theirs").string(), "-r", "Bob", "-r", "Carol", source.string() }).status, 0);
    // Carol becomes a stranger to this store.
    ASSERT_EQ(run({ "remove", "Carol" }).status, 0);

    const fs::path three = work() / "three.pxa";
    const Outcome info = run({ "info", three.string() });
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Size: " + std::to_string(fs::file_size(three)) + " bytes\n"), std::string::npos) << info.out;
    // Carol still counts after her removal: the number comes from the package, while names come
    // from the contacts of this store.
    EXPECT_NE(info.out.find("Recipients (3):\n"), std::string::npos) << info.out;
    // The line breaks and the indent are part of the search, so a name has to fill a whole row.
    EXPECT_NE(info.out.find("\n  Alice\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\n  Bob\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\n  unknown recipient\n"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("Carol"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("You are among the recipients."), std::string::npos) << info.out;

    const Outcome theirs = run({ "info", (work() / "theirs.pxa").string() });
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    EXPECT_NE(theirs.out.find("You are not among the recipients"), std::string::npos) << theirs.out;

    CertTest::writeBytes(work() / "fake.pxa", "not a package\n");
    const Outcome fake = run({ "info", (work() / "fake.pxa").string() });
    EXPECT_EQ(fake.status, 1);
    EXPECT_NE(fake.err.find("not a Parcelix package"), std::string::npos) << fake.err;
    EXPECT_EQ(run({ "info", (work() / "missing.pxa").string() }).status, 1);
    // Status 2 stands for a wrong command line, here a lacking argument, and 1 for a command that
    // was understood but failed.
    EXPECT_EQ(run({ "info" }).status, 2);
}

} // namespace

namespace {

// The owner's key file made unusable in each way a user meets it. The
// owner stays the owner (marked, never removed), every command says what is
// wrong in the same words, and the key backup puts the key back while the
// contacts stay.
TEST_F(BackupCommands, AnUnreadableKeyFileKeepsTheOwnerUntilTheBackupPutsItBack)
{
    ASSERT_EQ(init("Alice").status, 0);
    ASSERT_EQ(run({ "import", keyFile("Bob", 7).string() }).status, 0);
    const fs::path source = work() / "notes.txt";
    CertTest::writeBytes(source, "for Alice\n");
    ASSERT_EQ(run({ "encrypt", "-o", (work() / "old").string(), "--self", source.string() }).status, 0);
    ASSERT_EQ(runPiped({ "backup", (work() / "key").string() }, "tiger lily 7\ntiger lily 7\n").status, 0);
    const fs::path keyPath = PxaUtils::toUtf8(PxaUtils::KeyContainer::containerFilePath(u"Alice"));
    const fs::path keys = keyPath.parent_path();
    const std::vector<uint8_t> key = CertTest::readBytes(keyPath);
    const std::string named = "Your key file '" + keyPath.string() + "' ";

    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string text;
    };
    const std::vector<Case> cases {
        { "truncated", [&] { CertTest::writeBytes(keyPath, std::string(key.begin(), key.begin() + 200)); },
            named + "is damaged." },
        { "garbage", [&] { CertTest::writeBytes(keyPath, std::string(key.size(), 'x')); }, named + "is damaged." },
        { "empty", [&] { CertTest::writeBytes(keyPath, ""); }, named + "is damaged." },
        { "FIFO", [&] { fs::remove(keyPath); ASSERT_EQ(::mkfifo(keyPath.c_str(), 0600), 0); },
            named + "cannot be read (not a regular file)." },
        { "missing", [&] { fs::remove(keyPath); }, named + "is missing." },
        { "a folder in its place", [&] { fs::remove(keyPath); fs::create_directory(keyPath); },
            named + "cannot be read (a folder is in its place)." },
        { "the key folder a plain file", [&] { fs::remove_all(keys); CertTest::writeBytes(keys, "x"); },
            named + "cannot be read (the key folder 'Parcelix Keys' is not a folder)." },
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        const std::string line = c.text + " Restore your key from your key backup.";

        const Outcome listed = run({ "contacts" });
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_NE(listed.out.find("Alice\t*"), std::string::npos) << listed.out;
        EXPECT_NE(listed.err.find(line), std::string::npos) << listed.err;

        const Outcome removed = run({ "remove", "Alice" });
        EXPECT_EQ(removed.status, 1);
        EXPECT_NE(removed.err.find("is your own contact"), std::string::npos) << removed.err;

        const fs::path out = work() / ("out" + std::to_string(++round));
        fs::create_directories(out);
        const Outcome refused = run({ "decrypt", (work() / "old.pxa").string(), "-d", out.string() });
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(c.text), std::string::npos) << refused.err;

        // Whatever is in the key file's place is the user's to move; the
        // restore names it and changes nothing else.
        if (fs::is_directory(keyPath) || fs::is_regular_file(keys)) {
            const Outcome blocked = runPiped({ "restore", (work() / "key.p12").string() }, "tiger lily 7\n");
            EXPECT_EQ(blocked.status, 1) << blocked.out;
            if (fs::is_regular_file(keys))
                fs::remove(keys);
            else
                fs::remove_all(keyPath);
        }
        const Outcome restored = runPiped({ "restore", (work() / "key.p12").string() }, "tiger lily 7\n");
        EXPECT_EQ(restored.status, 0) << restored.err;
        EXPECT_NE(restored.out.find("Restored the private key of your identity 'Alice'"), std::string::npos)
            << restored.out << restored.err;
        const Outcome opened = run({ "decrypt", (work() / "old.pxa").string(), "-d", out.string() });
        EXPECT_EQ(opened.status, 0) << opened.err;
        bool found = false;
        for (const auto& item : fs::recursive_directory_iterator(out))
            found = found || (item.is_regular_file() && text(item.path()) == "for Alice\n");
        EXPECT_TRUE(found);
        const Outcome after = run({ "contacts" });
        EXPECT_NE(after.out.find("Bob\t-"), std::string::npos) << after.out;
        EXPECT_EQ(after.err, "");
    }
}

} // namespace
