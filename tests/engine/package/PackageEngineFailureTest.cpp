// Packages that fail: stopping in every stage, damaged and foreign files,
// encrypted packages missing an entry, a write failure while creating (named
// by the package's path) and a file that cannot be read to its end (named by
// its own).

#include "engine/support/PackageEngineFixture.h"

#include "core/Progress.h"
#include "core/Utf.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PxaUtils;
using namespace PackageTest;

namespace {

// Answers false to the n-th report (from 1) that matches.
std::function<bool(const Report&)> stopAt(std::function<bool(const Report&)> match, int n = 1)
{
    auto seen = std::make_shared<int>(0);
    return [match, n, seen](const Report& r) { return !(match(r) && ++*seen == n); };
}

std::function<bool(const Report&)> is(uint32_t operation)
{
    return [operation](const Report& r) { return r.operation == operation; };
}

// Matches reports of `operation` once a report of `after` has been seen.
std::function<bool(const Report&)> isAfter(uint32_t operation, uint32_t after)
{
    auto seen = std::make_shared<bool>(false);
    return [=](const Report& r) {
        *seen = *seen || r.operation == after;
        return *seen && r.operation == operation;
    };
}

} // namespace

class PackageEngineFailure : public PackageEngineTest {
protected:
    void SetUp() override
    {
        PackageEngineTest::SetUp();
        files = {m_src / "one.bin", m_src / "two.bin"};
        writeBytes(files[0], std::string(10000, 'x'));
        writeBytes(files[1], std::string(3000, 'y'));
        package = m_work.path() / "p.pxa";
    }
    std::vector<fs::path> files;
    fs::path package;
};

TEST_F(PackageEngineFailure, StoppingCreationInAnyStageLeavesTheOldPackageAndNoTemporaryFile)
{
    struct Case {
        const char* stage;
        std::function<bool(const Report&)> answer;
        uint32_t code;
        uint32_t category;
    };
    // The first reading pass reports as the copying of each file, the
    // second as the encryption, its last report at the end of the package.
    const Case cases[] = {
        {"first file", stopAt(is(WritingFile)), 0, 3},
        {"second file", stopAt([](const Report& r) { return r.operation == WritingFile && r.total == 3000; }), 0, 3},
        {"encrypting", stopAt(is(Encrypting), 3), 82, 2},
        {"the end of the package", stopAt([](const Report& r) { return r.operation == Encrypting && r.done > r.total; }),
            82, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        writeBytes(package, "the previous package");
        Recorder rec;
        rec.answer = c.answer;
        const ErrorInfo result = create(files, {&alice()}, package, &rec);
        EXPECT_EQ(result.category(), c.category);
        if (c.category == 2)
            EXPECT_EQ(result.code(), c.code);
        EXPECT_EQ(readBytes(package), "the previous package");
        EXPECT_TRUE(tempLeftovers().empty());
        // Nothing beside the package either.
        EXPECT_EQ(filesBelow(m_work.path()), (std::vector<std::string>{"p.pxa", "src/one.bin", "src/two.bin"}));
    }
}

TEST_F(PackageEngineFailure, StoppingAnOpeningInAnyStageLeavesNoTemporaryFile)
{
    ASSERT_TRUE(create(files, {&alice()}, package).ok());
    writeBytes(m_out / files[1].relative_path(), "kept until replaced by a complete file");
    struct Case {
        const char* stage;
        std::function<bool(const Report&)> answer;
        uint32_t code;
        size_t extracted;
    };
    const auto file = [](uint64_t total) {
        return [total](const Report& r) { return r.operation == ExtractingFile && r.total == total; };
    };
    // Validation of the outer part, the start of the decryption, its end,
    // then each file by name once the package has verified.
    const Case cases[] = {
        {"validating the package", stopAt(is(Hashing)), 0x80090002u, 0},
        {"starting the decryption", stopAt(is(Decrypting)), 82, 0},
        {"the end of the decryption", stopAt(is(Decrypting), 2), 82, 0},
        {"naming the first file", stopAt(file(10000)), 1223, 0},
        {"naming the second file", stopAt(file(3000)), 1223, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        Recorder rec;
        rec.answer = c.answer;
        const ErrorInfo result = open(alice(), package, m_out, &rec);
        EXPECT_EQ(result.code(), c.code);
        EXPECT_EQ(result.category(), 2u);
        EXPECT_TRUE(tempLeftovers().empty());
        // Nothing appears before the whole package is verified; the file to
        // be replaced keeps its old content.
        EXPECT_EQ(filesBelow(m_out).size(), 1 + c.extracted);
        EXPECT_EQ(readBytes(m_out / files[1].relative_path()), "kept until replaced by a complete file");
        fs::remove(m_out / files[0].relative_path());
    }
}

TEST_F(PackageEngineFailure, DamagedTruncatedAndForeignFilesAreNotPackages)
{
    ASSERT_TRUE(create(files, {&alice()}, package).ok());
    const std::string good = readBytes(package);
    const auto flip = [&](size_t at) {
        std::string s = good;
        s[at] ^= 0x40;
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"text file", "This is not a package, only some text that is long enough for a header."},
        {"truncated", good.substr(0, good.size() / 2)},
        {"header only", good.substr(0, 32)},
        {"byte changed in an entry", flip(good.size() - 100)},
        {"content type changed", flip(20)},
        {"magic changed", flip(1)},
        {"byte appended", good + "!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path bad = m_work.path() / "bad.pxa";
        writeBytes(bad, c.bytes);
        Recorder rec;
        const ErrorInfo result = open(alice(), bad, m_out, &rec);
        EXPECT_TRUE(result.code() == 11u || result.code() == 0x80090002u) << result.code();
        EXPECT_EQ(result.category(), 2u);
        ASSERT_EQ(rec.count(EngineError), 1u);
        EXPECT_EQ(rec.reports.back().code, result.code());
        EXPECT_TRUE(filesBelow(m_out).empty());
        EXPECT_TRUE(tempLeftovers().empty());
    }

    struct Missing {
        const char* what;
        fs::path path;
        fs::path destination;
        uint32_t code;
    };
    fs::create_directories(m_work.path() / "folder.pxa");
    const Missing missing[] = {
        {"no such package", m_work.path() / "missing.pxa", m_out, 1006},
        {"a folder", m_work.path() / "folder.pxa", m_out, 1006},
        {"no package path", fs::path(), m_out, 87},
        {"no destination", package, fs::path(), 87},
        {"destination missing", package, m_out / "not-there", 267},
    };
    for (const Missing& c : missing) {
        SCOPED_TRACE(c.what);
        const ErrorInfo result = open(alice(), c.path, c.destination);
        EXPECT_EQ(result.code(), c.code);
        EXPECT_EQ(result.category(), 2u);
        EXPECT_TRUE(tempLeftovers().empty());
    }
}

TEST_F(PackageEngineFailure, AnEncryptedPackageMissingAnEntryIsInvalid)
{
    ASSERT_TRUE(create(files, {&alice()}, package).ok());
    const Container good = parseContainer(readBytes(package));
    // Signature, envelope, ciphertext.
    ASSERT_EQ(good.entries.size(), 3u);
    for (size_t keep = 1; keep < 3; ++keep) {
        SCOPED_TRACE(keep == 1 ? "envelope only" : "ciphertext only");
        const fs::path bad = m_work.path() / "bad.pxa";
        writeBytes(bad, buildContainer(2, {good.entries[keep]}));
        Recorder rec;
        const ErrorInfo result = open(alice(), bad, m_out, &rec);
        EXPECT_EQ(result.code(), 11u);
        EXPECT_EQ(result.category(), 2u);
        ASSERT_EQ(rec.count(EngineError), 1u);
        EXPECT_EQ(rec.reports.back().code, 11u);
        // Nothing is extracted, least of all the outer entries.
        EXPECT_TRUE(filesBelow(m_out).empty());
        EXPECT_TRUE(tempLeftovers().empty());
    }
    // A damaged inner container, properly encrypted, is reported like a damaged package.
    std::string inner = buildContainer(1, {{1, u"a.txt", "abc"}});
    inner[inner.size() - 1] ^= 1;
    craftPackage(inner, {&alice()}, package);
    Recorder rec;
    const ErrorInfo result = open(alice(), package, m_out, &rec);
    EXPECT_EQ(result.code(), 11u);
    ASSERT_EQ(rec.count(EngineError), 1u);
    EXPECT_EQ(rec.reports.back().code, 11u);
    // It was decrypted to its end, and no name of it was shown.
    EXPECT_GT(rec.count(Decrypting), 1u);
    EXPECT_EQ(rec.count(ExtractingFile), 0u);
    EXPECT_TRUE(filesBelow(m_out).empty());
    EXPECT_TRUE(tempLeftovers().empty());
}

// The file-size limit makes writes fail with EFBIG part-way through; the child
// process reports the result through a pipe.
TEST_F(PackageEngineFailure, AWriteFailureWhileCreatingLeavesNothingBehind)
{
    writeBytes(files[0], std::string(200000, 'z'));
    // Inner container: 32 + two entry headers and names + data; ciphertext a
    // little larger; the package larger still by the envelope.
    const uint64_t inner = 32 + 2 * 20 + 2 * (u16(files[0]).size() + 1) + 200000 + 3000;
    const uint64_t cipher = (inner / 16 + 1) * 16;
    struct Case {
        const char* where;
        rlim_t limit;
    };
    const Case cases[] = {{"in the inner container", 100000}, {"in the package", cipher + 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        writeBytes(package, "the previous package");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit {c.limit, c.limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            PackageEngine engine(alice());
            FileSet set;
            for (const fs::path& f : files)
                set.insert(u16(f));
            engine.setFiles(set);
            engine.setPackagePath(u16(package));
            engine.setRecipients({&alice(), &bob()});
            const ErrorInfo result = engine.createPackage();
            // The writer's failure is the package's, which the engine names.
            const uint32_t out[3] = {result.code(), result.category(), engine.failedPath() == u16(package) ? 1u : 0u};
            (void)!::write(fds[1], out, sizeof out);
            ::_exit(0);
        }
        ::close(fds[1]);
        uint32_t got[3] = {0, 0, 0};
        EXPECT_EQ(::read(fds[0], got, sizeof got), static_cast<ssize_t>(sizeof got));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(got[0], 223u); // EFBIG
        EXPECT_EQ(got[1], 2u);
        EXPECT_EQ(got[2], 1u) << "failedPath() is the package's path";
        EXPECT_EQ(readBytes(package), "the previous package");
        EXPECT_TRUE(tempLeftovers().empty());
        EXPECT_EQ(filesBelow(m_work.path()), (std::vector<std::string>{"p.pxa", "src/one.bin", "src/two.bin"}));
    }
}

TEST_F(PackageEngineFailure, AFileThatCannotBeReadToItsEndIsNamed)
{
    // Three chunks' worth, cut short once the first pass has read the first.
    writeBytes(files[0], std::string(3 << 20, 's'));
    PackageEngine engine(alice());
    FileSet set;
    for (const fs::path& f : files)
        set.insert(u16(f));
    engine.setFiles(set);
    engine.setPackagePath(u16(package));
    engine.setRecipients({&bob()});
    Recorder rec;
    rec.attach(engine);
    bool cut = false;
    rec.answer = [&](const Report& r) {
        if (!cut && r.operation == WritingFile) {
            fs::resize_file(files[0], 1 << 20);
            cut = true;
        }
        return true;
    };
    const ErrorInfo result = engine.createPackage();
    EXPECT_TRUE(cut);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(engine.failedPath(), u16(files[0]));
    EXPECT_FALSE(fs::exists(package));
    EXPECT_TRUE(tempLeftovers().empty());
}
