#include "CliTestSupport.h"

#include <random>

using CliTest::Outcome;

namespace {

class PackageCommands : public CliTest::CliFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(init("Alice").status, 0);
        ASSERT_EQ(run({ "import", keyFile("Bob", 7).string() }).status, 0);
    }

    std::filesystem::path write(const std::string& relative, const std::string& bytes)
    {
        const std::filesystem::path path = work() / relative;
        std::filesystem::create_directories(path.parent_path());
        CertTest::writeBytes(path, bytes);
        return path;
    }

    // mt19937 gives the same sequence for a seed on every standard library, so a failure can be
    // reproduced. The cast keeps the low eight bits of each number.
    static std::string randomBytes(size_t size, unsigned seed)
    {
        std::mt19937 generator(seed);
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = static_cast<char>(generator());
        return bytes;
    }

    static std::string contentOf(const std::filesystem::path& path)
    {
        const std::vector<uint8_t> bytes = CertTest::readBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }

    // How list shows a source path's stored name: without the leading '/'.
    static std::string storedName(const std::filesystem::path& source) { return source.string().substr(1); }

    // Files the engine left in the temporary folder.
    std::vector<std::string> temporaryFiles() const
    {
        std::vector<std::string> names;
        // Looks at the parent of work() without descending. rfind with start 0 can match only at
        // the beginning: PXA12 counts, myPXA does not.
        for (const auto& entry : std::filesystem::directory_iterator(work().parent_path()))
            if (entry.path().filename().string().rfind("PXA", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(PackageCommands, EncryptListAndDecryptRoundTrip)
{
    const std::filesystem::path a = write("in/a.txt", "first file\n");
    const std::filesystem::path hidden = write("in/.hidden", "");
    const std::filesystem::path big = write("in/sub/b.bin", randomBytes(300000, 1));
    const std::filesystem::path single = write("single.txt", "outside the folder");

    // The output name has no suffix, so the package is expected as out.pxa. Without --self Alice
    // would be no recipient, and the list and decrypt runs below would be refused.
    const Outcome encrypted = run({ "encrypt", "-o", (work() / "out").string(), "--self", "-r", "Bob", (work() / "in").string(), single.string() });
    ASSERT_EQ(encrypted.status, 0) << encrypted.err;
    EXPECT_TRUE(encrypted.err.empty()) << "no progress when standard error is not a terminal";
    const std::filesystem::path package = work() / "out.pxa";
    ASSERT_TRUE(std::filesystem::is_regular_file(package));

    const Outcome listed = run({ "list", package.string() });
    ASSERT_EQ(listed.status, 0) << listed.err;
    // In file set order, by code unit: the folder "in" before "single.txt", and
    // inside it ".hidden", "a.txt", then "sub".
    char line[4096];
    std::string expected;
    // The size is right-aligned in twelve columns and followed by two spaces, so the 11 bytes of
    // a.txt print as ten spaces and 11.
    for (const auto& [path, size] : std::vector<std::pair<std::filesystem::path, size_t>> {
             { hidden, 0 }, { a, 11 }, { big, 300000 }, { single, 18 } }) {
        std::snprintf(line, sizeof line, "%12zu  %s\n", size, storedName(path).c_str());
        expected += line;
    }
    EXPECT_EQ(listed.out, expected);
    // Has to come before dest is created for the decrypt run below.
    EXPECT_FALSE(std::filesystem::exists(work() / "dest")) << "list extracts nothing";

    std::filesystem::create_directory(work() / "dest");
    const Outcome decrypted = run({ "decrypt", package.string(), "-d", (work() / "dest").string() });
    ASSERT_EQ(decrypted.status, 0) << decrypted.err;
    // relative_path() drops the leading slash. Joining the absolute source would discard dest and
    // compare the source with itself, which cannot fail.
    for (const std::filesystem::path& source : { a, hidden, big, single })
        EXPECT_EQ(contentOf(work() / "dest" / source.relative_path()), contentOf(source)) << source;
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(PackageCommands, OddNamesRoundTripAndTheKeyFolderIsRefused)
{
    // Not UTF-8, a backslash beside a folder of the same spelling, a line break.
    const std::vector<std::string> names = { "in/caf\xe9.txt", "in/a\\b.txt", "in/a/b.txt", "in/line\nbreak", "in/10:30 a?.txt" };
    for (const std::string& name : names)
        write(name, name);
    const Outcome encrypted = run({ "encrypt", "-o", (work() / "odd.pxa").string(), "--self", (work() / "in").string() });
    ASSERT_EQ(encrypted.status, 0) << encrypted.err;
    std::filesystem::create_directory(work() / "dest");
    const Outcome decrypted = run({ "decrypt", (work() / "odd.pxa").string(), "-d", (work() / "dest").string() });
    ASSERT_EQ(decrypted.status, 0) << decrypted.err;
    for (const std::string& name : names)
        EXPECT_EQ(contentOf(work() / "dest" / (work() / name).relative_path()), name) << name;
    // Listed as the names they are extracted as.
    const Outcome listed = run({ "list", (work() / "odd.pxa").string() });
    EXPECT_NE(listed.out.find("/in/10:30 a?.txt\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("/in/a\\b.txt\n"), std::string::npos) << listed.out;

    const std::filesystem::path keys = dataFolder().parent_path() / "Parcelix Keys";
    ASSERT_TRUE(std::filesystem::is_directory(keys));
    const Outcome refused = run({ "encrypt", "-o", (work() / "keys.pxa").string(), "--self", keys.string() });
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("refusing to pack '" + keys.string() + "': it holds your private keys"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(work() / "keys.pxa"));
}

TEST_F(PackageCommands, PackageSuffixAndReplacingAnExistingPackage)
{
    const std::filesystem::path file = write("doc.txt", "text");
    write("old.PXA", "previous content");
    const Outcome encrypted = run({ "encrypt", "-o", (work() / "old.PXA").string(), "-r", "Bob", file.string() });
    ASSERT_EQ(encrypted.status, 0) << encrypted.err;
    EXPECT_FALSE(std::filesystem::exists(work() / "old.PXA.pxa"));
    EXPECT_NE(contentOf(work() / "old.PXA"), "previous content");
    EXPECT_EQ(run({ "encrypt", "-o", (work() / "report.final").string(), "-r", "Bob", file.string() }).status, 0);
    EXPECT_TRUE(std::filesystem::exists(work() / "report.final.pxa"));
}

// Alice makes this package but, without --self, is no recipient. Having created it does not let
// her open it, and list is refused just as decrypt is.
TEST_F(PackageCommands, APackageForOthersIsRefusedWithTheProgramsMessage)
{
    const std::filesystem::path file = write("secret.txt", "for Bob only");
    ASSERT_EQ(run({ "encrypt", "-o", (work() / "bob.pxa").string(), "-r", "Bob", file.string() }).status, 0);
    std::filesystem::create_directory(work() / "dest");
    for (const bool list : { false, true }) {
        const Outcome refused = list ? run({ "list", (work() / "bob.pxa").string() })
                                     : run({ "decrypt", (work() / "bob.pxa").string(), "-d", (work() / "dest").string() });
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "parcelix-cli: error: The package cannot be decrypted. You are not in the list of recipients "
                               "who can view the files, you will not be able to access it.\n");
        EXPECT_TRUE(refused.out.empty());
    }
    EXPECT_TRUE(std::filesystem::is_empty(work() / "dest"));
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(PackageCommands, DamagedPackagesAreNotValidPackages)
{
    const std::filesystem::path file = write("doc.txt", randomBytes(5000, 2));
    ASSERT_EQ(run({ "encrypt", "-o", (work() / "good.pxa").string(), "--self", file.string() }).status, 0);
    const std::string good = contentOf(work() / "good.pxa");
    std::string flipped = good;
    // XOR with 0x01 is certain to change the byte, while the length stays the same, so only a
    // check of the content can notice it.
    flipped[flipped.size() / 2] ^= 0x01;
    write("junk.pxa", "this is no package at all");
    // The package must be longer than 100 bytes: the subtraction is unsigned, and a shorter one
    // would wrap to a huge count and be copied whole, undamaged.
    write("truncated.pxa", good.substr(0, good.size() - 100));
    write("flipped.pxa", flipped);
    std::filesystem::create_directory(work() / "dest");

    for (const char* name : { "junk.pxa", "truncated.pxa", "flipped.pxa" }) {
        for (const bool list : { false, true }) {
            const std::string package = (work() / name).string();
            const Outcome refused = list ? run({ "list", package }) : run({ "decrypt", package, "-d", (work() / "dest").string() });
            EXPECT_EQ(refused.status, 1) << name;
            EXPECT_EQ(refused.err, "parcelix-cli: error: This file is not a valid Parcelix package file.\n") << name;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(work() / "dest"));
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(PackageCommands, BadInputsFailBeforeAnyPackageIsWritten)
{
    const std::filesystem::path file = write("doc.txt", "text");
    const std::string out = (work() / "out.pxa").string();
    // Messages are searched for as parts of the error. In the last row doc.txt exists but is no
    // package, and the expected complaint is about nofolder, so the destination is checked before
    // the content of the package is judged.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        { { "encrypt", "-o", out, "-r", "Carol", file.string() }, "no contact is named 'Carol'" },
        { { "encrypt", "-o", out, "-r", "Bob", (work() / "gone").string() }, "cannot find '" },
        { { "encrypt", "-o", out, "-r", "Bob", work().string() + "/empty" }, "there is no file to pack" },
        { { "decrypt", (work() / "none.pxa").string(), "-d", work().string() }, "cannot find the package" },
        { { "decrypt", file.string(), "-d", (work() / "nofolder").string() }, "nofolder': there is no such file or folder" },
    };
    // Must exist before the loop, so that the third row fails for lack of files and not for a
    // missing folder.
    std::filesystem::create_directory(work() / "empty");
    for (const auto& c : cases) {
        const Outcome failed = run(c.args);
        EXPECT_EQ(failed.status, 1) << c.message;
        EXPECT_NE(failed.err.find(c.message), std::string::npos) << failed.err;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(PackageCommands, ProgressIsDrawnOnlyOnATerminalAndNotWithQuiet)
{
    const std::filesystem::path file = write("doc.bin", randomBytes(200000, 3));
    const Outcome shown = run({ "encrypt", "-o", (work() / "p.pxa").string(), "--self", file.string() }, true);
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The first reading pass shows as the copying of each file, the second
    // as the encryption.
    for (const char* stage : { "Writing File: ", "Encryption..." })
        EXPECT_NE(shown.err.find(stage), std::string::npos) << stage;
    EXPECT_NE(shown.err.find("100% "), std::string::npos);
    EXPECT_NE(shown.err.find("/s"), std::string::npos) << "a rate per stage";
    EXPECT_EQ(shown.out.find('%'), std::string::npos) << "progress stays off standard output";

    // Unpacking into work() leaves doc.bin alone: it is stored under its full path, so with work()
    // at /tmp/w the copy lands in /tmp/w/tmp/w/doc.bin.
    const Outcome quiet = run({ "decrypt", (work() / "p.pxa").string(), "-d", work().string(), "--quiet" }, true);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_TRUE(quiet.err.empty());
    // Listing shows the decryption stage as well, since the file names cannot be read without
    // decrypting.
    const Outcome decrypting = run({ "list", (work() / "p.pxa").string() }, true);
    EXPECT_NE(decrypting.err.find("Decryption..."), std::string::npos);
}

} // namespace
