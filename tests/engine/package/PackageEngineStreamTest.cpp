// What streaming promises: no cleartext and no temporary space in TMPDIR, a
// file that changes between the two reading passes, damage that leaves the
// destination exactly as it was, the overwrite question, a package written
// to an open descriptor, stop requests, full disks, leftovers, and kills.

#include "engine/support/PackageEngineFixture.h"
#include "engine/support/SmallFileSystem.h"

#include "core/SystemError.h"
#include "core/TemporaryMarker.h"
#include "core/TemporarySweep.h"
#include "core/Utf.h"
#include "package/PendingExtraction.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace PxaUtils;
using namespace PackageTest;

namespace {

std::string pattern(size_t size, char seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(seed + i * 13 + i / 509);
    return s;
}

// Every entry below a folder with its content and modification time, so that
// "exactly as it was" can be compared.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        const std::string key = fs::relative(it->path(), folder).string();
        out[key] = std::to_string(st.st_mode) + ":" + std::to_string(st.st_mtim.tv_sec) + "."
            + std::to_string(st.st_mtim.tv_nsec) + ":" + (it->is_regular_file() ? readBytes(it->path()) : "");
    }
    return out;
}

void fixOuterDigest(std::string& bytes)
{
    unsigned char digest[16];
    unsigned int length = 0;
    EVP_Digest(bytes.data() + 20, bytes.size() - 20, digest, &length, EVP_md5(), nullptr);
    bytes.replace(4, 16, reinterpret_cast<const char*>(digest), 16);
}

} // namespace

class PackageEngineStream : public PackageEngineTest {
protected:
    void SetUp() override
    {
        PackageEngineTest::SetUp();
        files = {m_src / "one.bin", m_src / "sub" / "two.txt"};
        contents = {pattern(300000, 'a'), "second file\n"};
        for (size_t i = 0; i < files.size(); ++i)
            writeBytes(files[i], contents[i]);
        package = m_work.path() / "p.pxa";
    }
    void expectExtracted(const fs::path& out)
    {
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(readBytes(out / files[i].relative_path()), contents[i]) << files[i];
    }
    std::vector<fs::path> files;
    std::vector<std::string> contents;
    fs::path package;
};

TEST_F(PackageEngineStream, AFileThatChangesBetweenThePassesFailsAndLeavesTheOldPackage)
{
    struct Case {
        const char* change;
        std::function<void()> apply;
        bool whileRead = false; // while the second pass reads the file, not before
    };
    const auto append = [&] { std::ofstream(files[0], std::ios::app | std::ios::binary) << "8 bytes."; };
    const Case cases[] = {
        {"same size, other bytes", [&] { writeBytes(files[0], pattern(300000, 'b')); }},
        {"grown", [&] { writeBytes(files[0], contents[0] + "more"); }},
        {"shrunk", [&] { writeBytes(files[0], contents[0].substr(1000)); }},
        {"removed", [&] { fs::remove(files[0]); }},
        {"grown while read", append, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        writeBytes(files[0], contents[0]);
        writeBytes(package, "the previous package");
        Recorder rec;
        // The last report of the first pass: every file has been read once.
        bool changed = false;
        rec.answer = [&](const Report& r) {
            const bool moment = c.whileRead ? r.operation == Encrypting
                                            : r.operation == WritingFile && r.total == contents[1].size() && r.done == r.total;
            if (!changed && moment) {
                c.apply();
                changed = true;
            }
            return true;
        };
        const ErrorInfo result = create(files, {&alice()}, package, &rec);
        EXPECT_TRUE(changed);
        EXPECT_EQ(result.code(), ErrorCode::FileChanged);
        EXPECT_EQ(result.category(), 2u);
        EXPECT_EQ(result.text(), u"A file changed while it was being packed.");
        ASSERT_EQ(rec.count(EngineError), 1u);
        EXPECT_EQ(rec.reports.back().name, u16(files[0]));
        EXPECT_EQ(readBytes(package), "the previous package");
        EXPECT_TRUE(tempLeftovers().empty());
        for (const auto& entry : fs::directory_iterator(m_work.path()))
            EXPECT_NE(entry.path().filename().string().rfind(".PXA", 0), 0u) << entry.path();
    }
}

TEST_F(PackageEngineStream, NothingGoesThroughTheTemporaryFolder)
{
    // A 64 MiB package with a temporary folder that is tiny, where the test
    // can mount one, and one that cannot be written to at all.
    writeBytes(files[0], pattern(64 << 20, 'c'));
    contents[0] = readBytes(files[0]);
    SmallFileSystem tiny(m_work.path() / "tiny-tmp", "size=1m");
    std::vector<fs::path> temporaryFolders = {m_work.path() / "missing"};
    if (tiny.mounted())
        temporaryFolders.push_back(m_work.path() / "tiny-tmp");
    for (const fs::path& tmp : temporaryFolders) {
        SCOPED_TRACE(tmp);
        const ScopedEnv env("TMPDIR", tmp.string());
        fs::remove(package);
        ASSERT_TRUE(create(files, {&bob()}, package).ok());
        const fs::path out = m_out / tmp.filename();
        fs::create_directories(out);
        ASSERT_TRUE(open(bob(), package, out).ok());
        expectExtracted(out);
        if (fs::exists(tmp))
            EXPECT_EQ(fs::directory_iterator(tmp), fs::directory_iterator());
    }
}

TEST_F(PackageEngineStream, ADamagedPackageLeavesTheDestinationExactlyAsItWas)
{
    ASSERT_TRUE(create(files, {&bob()}, package).ok());
    const std::string good = readBytes(package);
    const Container outer = parseContainer(good);
    const size_t cipherStart = good.size() - outer.entries.back().data.size();
    const auto flipped = [&](size_t at, bool fixDigest) {
        std::string s = good;
        s[at] ^= 0x10;
        if (fixDigest)
            fixOuterDigest(s);
        return s;
    };
    // Properly encrypted inner containers with damage of their own.
    const std::string inner = buildContainer(1, {{1, u"a.txt", pattern(9000, 'd')}, {1, u"b.txt", pattern(5000, 'e')}});
    std::string badTable = inner;
    badTable[32 + 20 + 12 + 9000] ^= 1; // the magic of the second entry header
    std::string badLastBlock = inner;
    badLastBlock[badLastBlock.size() - 1] ^= 1;
    const fs::path crafted = m_work.path() / "crafted.pxa";
    craftPackage(badTable, {&bob()}, crafted);
    const std::string badTablePackage = readBytes(crafted);
    craftPackage(badLastBlock, {&bob()}, crafted);
    const std::string badLastBlockPackage = readBytes(crafted);

    struct Case {
        const char* damage;
        std::string bytes;
        uint32_t code;
    };
    const Case cases[] = {
        {"a byte of the ciphertext", flipped(cipherStart + 5000, false), 11},
        {"a byte of the ciphertext, the package's digest fixed", flipped(cipherStart + 5000, true), 11},
        // The padding byte, changed through the block before it: the inner
        // container's end is garbled too, which may show first.
        {"the padding, the package's digest fixed", flipped(good.size() - 17, true), 0},
        {"the inner entry table", badTablePackage, 11},
        {"the last data block", badLastBlockPackage, 11},
    };
    // The destination already holds a file the package would replace.
    writeBytes(m_out / files[1].relative_path(), "an older version");
    writeBytes(m_out / "unrelated.txt", "stays");
    const auto before = snapshot(m_out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        writeBytes(crafted, c.bytes);
        Recorder rec;
        const ErrorInfo result = open(bob(), crafted, m_out, &rec);
        if (c.code != 0)
            EXPECT_EQ(result.code(), c.code);
        else
            EXPECT_TRUE(result.code() == 11 || result.code() == 82) << result.code();
        EXPECT_EQ(result.category(), 2u);
        if (result.code() == 11) {
            EXPECT_EQ(rec.count(EngineError), 1u);
        }
        EXPECT_EQ(snapshot(m_out), before);
        EXPECT_TRUE(tempLeftovers().empty());
    }
}

TEST_F(PackageEngineStream, TheOverwriteHandlerDecidesBeforeAnythingIsRevealed)
{
    const std::vector<fs::path> sources = {m_src / "a.txt", m_src / "notes", m_src / "sub" / "b.tar.gz", m_src / "new.txt"};
    for (const fs::path& f : sources)
        writeBytes(f, "new " + f.filename().string());
    ASSERT_TRUE(create(sources, {&bob()}, package, nullptr, PathModeDropFirst).ok());

    struct Case {
        OverwriteAnswer answer;
        std::vector<std::pair<std::string, std::string>> expected; // relative path below the sources' folder, content
    };
    const Case cases[] = {
        {OverwriteAnswer::Replace, {{"a (2).txt", "old a (2).txt"}, {"a.txt", "new a.txt"}, {"new.txt", "new new.txt"},
                                       {"notes", "new notes"}, {"sub/b.tar.gz", "new b.tar.gz"}}},
        {OverwriteAnswer::KeepBoth, {{"a (2).txt", "old a (2).txt"}, {"a (3).txt", "new a.txt"}, {"a.txt", "old a.txt"},
                                        {"new.txt", "new new.txt"}, {"notes", "old notes"}, {"notes (2)", "new notes"},
                                        {"sub/b.tar (2).gz", "new b.tar.gz"}, {"sub/b.tar.gz", "old b.tar.gz"}}},
        {OverwriteAnswer::Cancel, {{"a (2).txt", "old a (2).txt"}, {"a.txt", "old a.txt"}, {"notes", "old notes"},
                                      {"sub/b.tar.gz", "old b.tar.gz"}}},
    };
    const fs::path below = m_src.relative_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        fs::remove_all(m_out);
        for (const char* name : {"a.txt", "a (2).txt", "notes", "sub/b.tar.gz"})
            writeBytes(m_out / below / name, std::string("old ") + fs::path(name).filename().string());
        PackageEngine engine(bob());
        engine.setPackagePath(u16(package));
        engine.setDestinationFolder(u16(m_out));
        std::vector<std::u16string> asked;
        size_t revealedWhileAsked = 0;
        engine.setOverwriteHandler([&](const std::vector<std::u16string>& existing) {
            asked = existing;
            revealedWhileAsked = filesBelow(m_out).size();
            return c.answer;
        });
        const ErrorInfo result = engine.openPackage();
        if (c.answer == OverwriteAnswer::Cancel) {
            EXPECT_EQ(result.code(), PackageEngine::overwriteCancelled().code());
            EXPECT_EQ(result.category(), 3u);
        } else {
            EXPECT_TRUE(result.ok()) << result.code();
        }
        EXPECT_EQ(asked, (std::vector<std::u16string>{u16(m_out / below / "a.txt"), u16(m_out / below / "notes"),
                             u16(m_out / below / "sub" / "b.tar.gz")}));
        EXPECT_EQ(revealedWhileAsked, 4u); // only the old files while the question is open
        std::vector<std::pair<std::string, std::string>> found;
        for (const std::string& name : filesBelow(m_out / below))
            found.emplace_back(name, readBytes(m_out / below / name));
        EXPECT_EQ(found, c.expected);
    }

    // Nothing to replace: the handler is not asked.
    fs::remove_all(m_out);
    fs::create_directories(m_out);
    PackageEngine engine(bob());
    engine.setPackagePath(u16(package));
    engine.setDestinationFolder(u16(m_out));
    bool called = false;
    engine.setOverwriteHandler([&](const std::vector<std::u16string>&) {
        called = true;
        return OverwriteAnswer::Cancel;
    });
    EXPECT_TRUE(engine.openPackage().ok());
    EXPECT_FALSE(called);
}

TEST_F(PackageEngineStream, APackageWrittenToAnOpenDescriptorOpensThroughProcFd)
{
    struct Case {
        const char* what;
        int flags;
    };
    const Case cases[] = {{"an unnamed file", O_TMPFILE | O_RDWR}, {"a longer file", O_RDWR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path spool = m_work.path() / "spool";
        if (c.flags & O_TMPFILE) {
            fs::create_directories(spool);
        } else {
            fs::remove_all(spool);
            writeBytes(spool, std::string(2 << 20, 'x'));
        }
        const int fd = ::open(spool.c_str(), c.flags | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        PackageEngine engine(alice());
        FileSet set;
        for (const fs::path& f : files)
            set.insert(u16(f));
        engine.setFiles(set);
        engine.setRecipients({&bob()});
        engine.setPathMode(PathModeDropFirst);
        engine.setPackageOutput(fd);
        ASSERT_TRUE(engine.createPackage().ok());
        const fs::path viaFd = "/proc/self/fd/" + std::to_string(fd);
        EXPECT_EQ(parseContainer(readBytes(viaFd)).entries.size(), 3u);
        const fs::path out = m_out / (c.flags & O_TMPFILE ? "unnamed" : "longer");
        fs::create_directories(out);
        ASSERT_TRUE(open(bob(), viaFd, out).ok());
        expectExtracted(out);
        ::close(fd);
    }
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST_F(PackageEngineStream, AStopRequestEndsEveryStageAndLeavesNothing)
{
    writeBytes(files[0], pattern(3 << 20, 'f'));
    ASSERT_TRUE(create(files, {&bob()}, package).ok());
    const fs::path newPackage = m_work.path() / "new.pxa";
    struct Case {
        const char* stage;
        bool creating;
        uint32_t operation;
        int at; // the report that asks for the stop
    };
    // Opening reports its pass per chunk of 1 MiB.
    const Case cases[] = {
        {"first pass", true, WritingFile, 100},
        {"second pass", true, Encrypting, 100},
        {"opening", false, Decrypting, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        PackageEngine engine(bob());
        Recorder rec;
        rec.attach(engine);
        int seen = 0;
        // A signal handler would call requestStop; here a report of the stage does.
        rec.answer = [&](const Report& r) {
            if (r.operation == c.operation && ++seen == c.at)
                engine.requestStop();
            return true;
        };
        ErrorInfo result;
        if (c.creating) {
            FileSet set;
            for (const fs::path& f : files)
                set.insert(u16(f));
            engine.setFiles(set);
            engine.setRecipients({&bob()});
            engine.setPackagePath(u16(newPackage));
            result = engine.createPackage();
        } else {
            engine.setPackagePath(u16(package));
            engine.setDestinationFolder(u16(m_out));
            result = engine.openPackage();
        }
        EXPECT_EQ(result.category(), 3u);
        EXPECT_TRUE(engine.stopRequested());
        // Reports stop with the request: none of the stopped stage after it.
        size_t after = 0;
        for (const Report& r : rec.reports)
            after += r.operation == c.operation;
        EXPECT_EQ(after, static_cast<size_t>(c.at));
        EXPECT_FALSE(fs::exists(newPackage));
        EXPECT_TRUE(filesBelow(m_out).empty());
        EXPECT_TRUE(tempLeftovers().empty());
        // Until cleared, the next operation stops at once.
        EXPECT_EQ(engine.createPackage().category(), 3u);
        engine.clearStopRequest();
    }
}

TEST_F(PackageEngineStream, AFullDiskGivesTheSystemsReasonAndLeavesNothing)
{
    SmallFileSystem small(m_work.path() / "small", "size=1m");
    if (!small.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const fs::path full = m_work.path() / "small";
    writeBytes(full / "already-there.txt", "kept");
    writeBytes(files[0], pattern(3 << 20, 'g'));

    // Creating a package larger than the file system.
    ErrorInfo result = create(files, {&bob()}, full / "p.pxa");
    const std::vector<std::string> onlyTheOldFile = {"already-there.txt"};
    EXPECT_EQ(result.code(), ErrorCode::DiskFull);
    EXPECT_EQ(result.category(), 2u);
    EXPECT_EQ(result.text(), u"There is not enough space on the disk.");
    EXPECT_EQ(filesBelow(full), onlyTheOldFile);

    // Opening one into it: the write failure is held until the package has
    // verified, then told with the file it concerns.
    ASSERT_TRUE(create(files, {&bob()}, package).ok());
    Recorder rec;
    result = open(bob(), package, full, &rec);
    EXPECT_EQ(result.code(), ErrorCode::DiskFull);
    EXPECT_EQ(result.category(), 2u);
    ASSERT_FALSE(rec.reports.empty());
    EXPECT_EQ(rec.reports.back().operation, ExtractingFile);
    EXPECT_EQ(rec.reports.back().name, PackageEngine::storedName(u16(files[0]), PathModeDropFirst));
    EXPECT_EQ(filesBelow(full), onlyTheOldFile);
    EXPECT_EQ(readBytes(full / "already-there.txt"), "kept");

    // A damaged package fails as damaged there too: the full disk is not
    // told, since a size in unverified content can have caused it.
    std::vector<Entry> entries = parseContainer(readBytes(package)).entries;
    entries.back().data[entries.back().data.size() - 20] ^= 1;
    writeBytes(package, buildContainer(2, entries));
    Recorder damaged;
    result = open(bob(), package, full, &damaged);
    EXPECT_EQ(result.code(), ErrorCode::BadFormat);
    EXPECT_EQ(damaged.count(EngineError), 1u);
    EXPECT_EQ(damaged.count(ExtractingFile), 0u);
    EXPECT_EQ(filesBelow(full), onlyTheOldFile);
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST_F(PackageEngineStream, ASparseFileComesBackSparse)
{
    // 64 MiB with data at the start, in the middle (not block-aligned) and
    // at the end; one that ends in a hole keeps its length.
    const fs::path sparse = m_src / "sparse.img";
    const fs::path tail = m_src / "tail-hole.img";
    {
        const int fd = ::open(sparse.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
        ASSERT_EQ(::pwrite(fd, "middle", 6, (32 << 20) + 100), 6);
        ASSERT_EQ(::pwrite(fd, "end", 3, (64 << 20) - 3), 3);
        ::close(fd);
        std::ofstream(tail).close();
        fs::resize_file(tail, 10 << 20);
    }
    ASSERT_TRUE(create({sparse, tail}, {&bob()}, package, nullptr, PathModeFileName).ok());
    ASSERT_TRUE(open(bob(), package, m_out).ok());
    for (const fs::path& source : {sparse, tail}) {
        SCOPED_TRACE(source);
        const fs::path extracted = m_out / source.filename();
        EXPECT_EQ(readBytes(extracted), readBytes(source));
        struct stat st {};
        ASSERT_EQ(::stat(extracted.c_str(), &st), 0);
        EXPECT_LT(st.st_blocks * 512, 1 << 20) << "allocated bytes";
    }
}

TEST_F(PackageEngineStream, ManyFilesWaitInALockedStagingFolder)
{
    const fs::path destination = m_out;
    for (bool reveal : {false, true}) {
        SCOPED_TRACE(reveal ? "revealed" : "dropped");
        {
            PendingExtraction pending;
            pending.setDescriptorBudget(1);
            ASSERT_TRUE(pending.open(u16(destination)).ok());
            for (const char* name : {"first.txt", "dir\\second.txt", "dir\\third.txt"}) {
                ASSERT_TRUE(pending.begin(fromUtf8(name)).ok());
                ASSERT_TRUE(pending.write(reinterpret_cast<const uint8_t*>(name), 5).ok());
                ASSERT_TRUE(pending.end().ok());
            }
            // The first file waits unnamed; the others in one hidden folder, 0700 and locked.
            std::vector<fs::path> inside;
            for (const auto& entry : fs::directory_iterator(destination))
                inside.push_back(entry.path());
            ASSERT_EQ(inside.size(), 1u);
            EXPECT_EQ(inside[0].filename().string().rfind(".PXA", 0), 0u);
            EXPECT_EQ(fs::status(inside[0]).permissions(), fs::perms::owner_all);
            const int fd = ::open(inside[0].c_str(), O_RDONLY | O_DIRECTORY);
            EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
            ::close(fd);
            // Not removed as a leftover while in use.
            removeStaleTemporaries(u16(destination));
            EXPECT_TRUE(fs::exists(inside[0]));
            if (reveal) {
                std::vector<std::u16string> existing;
                ASSERT_TRUE(pending.plan(existing).ok());
                ASSERT_TRUE(pending.reveal(false).ok());
            }
        }
        if (reveal) {
            EXPECT_EQ(filesBelow(destination), (std::vector<std::string>{"dir/second.txt", "dir/third.txt", "first.txt"}));
            EXPECT_EQ(readBytes(destination / "dir" / "third.txt"), "dir\\t");
        } else {
            EXPECT_EQ(fs::directory_iterator(destination), fs::directory_iterator());
        }
    }
}

TEST_F(PackageEngineStream, TheSweepRemovesOnlyWhatItCanProveItMade)
{
    const auto age = [](const fs::path& path, int days) {
        const struct timespec times[2] = {{std::time(nullptr) - days * 86400, 0}, {std::time(nullptr) - days * 86400, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    struct Leftover {
        std::string name;
        bool inTemporaryFolder;
        bool folder;
        int days;
        bool marked;
        bool locked;
        bool removed;
    };
    const Leftover leftovers[] = {
        {"PXAab12CD", true, true, 2, false, false, true},            // an earlier version's private folder
        {"PXAef34GH.tmp", true, false, 2, false, false, true},       // and its temporary file
        {"PXAabcdefghij.tmp", true, false, 2, false, false, true},   // its file for beside a target
        {"PXAij56KL.tmp", true, false, 0, false, false, false},      // too young: maybe still in use
        {"PXAnotours", true, true, 2, false, false, false},          // not of our naming
        {"PXA2024Report.tmp", false, false, 2, false, false, false}, // a user's file
        {"PXAabcdefghij.tmp", false, false, 2, false, false, false}, // earlier versions: only in TMPDIR
        {".PXAabcdefghij.tmp", false, false, 2, false, false, false}, // our name, but not marked
        {".PXAklmnopqrst.tmp", false, false, 0, true, false, true},  // marked, lock free
        {".PXAuvwxyzABCD.tmp", false, true, 0, true, false, true},   // a marked staging folder
        {".PXAheldHeld00.tmp", false, false, 0, true, true, false},  // marked, in use
        {".PXAheldFolder.tmp", false, true, 0, true, true, false},   // a staging folder in use
    };
    // Once where files take user attributes (if this one does) and once on
    // ramfs, which takes none: the marker is an entry of the hidden folder.
    SmallFileSystem small(m_work.path() / "small", "", "ramfs");
    std::vector<fs::path> places = {m_work.path() / "beside"};
    if (small.mounted())
        places.push_back(m_work.path() / "small" / "beside");
    for (const fs::path& beside : places) {
        SCOPED_TRACE(beside);
        fs::create_directories(beside);
        std::vector<int> held;
        for (const Leftover& l : leftovers) {
            const fs::path path = (l.inTemporaryFolder ? m_tmp : beside) / l.name;
            if (l.folder) {
                fs::create_directories(path);
                writeBytes(path / "inside", "x");
            } else {
                writeBytes(path, "x");
            }
            age(path, l.days);
            const int fd = ::open(path.c_str(), O_RDONLY);
            const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
            if (l.marked)
                ASSERT_TRUE(TemporaryMarker::mark(folder, l.name, fd)) << l.name;
            ::close(folder);
            if (l.locked) {
                ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
                held.push_back(fd);
            } else {
                ::close(fd);
            }
        }
        removeStaleTemporaries(u16(beside));
        for (const Leftover& l : leftovers)
            EXPECT_EQ(fs::exists((l.inTemporaryFolder ? m_tmp : beside) / l.name), !l.removed) << l.name;
        for (const int fd : held)
            ::close(fd);
        // Stored names of that form are extracted like any other, and the
        // next opening's sweep leaves them.
        fs::remove_all(beside);
        fs::create_directories(beside);
        const fs::path source = m_src / "names";
        writeBytes(source / ".PXAabcdefghij.tmp", "delivered");
        writeBytes(source / "PXAabcdefghij.tmp", "delivered too");
        ASSERT_TRUE(create({source / ".PXAabcdefghij.tmp", source / "PXAabcdefghij.tmp"}, {&bob()}, package, nullptr, PathModeFileName).ok());
        for (int round = 0; round < 2; ++round)
            ASSERT_TRUE(open(bob(), package, beside).ok());
        EXPECT_EQ(filesBelow(beside), (std::vector<std::string>{".PXAabcdefghij.tmp", "PXAabcdefghij.tmp"}));
        EXPECT_EQ(readBytes(beside / ".PXAabcdefghij.tmp"), "delivered");
        EXPECT_FALSE(fs::exists(beside / TemporaryMarker::Folder));
    }
}

// SIGKILL of a process that creates or opens a package, at several moments:
// afterwards only complete outputs exist, nothing in TMPDIR, nothing hidden.
TEST_F(PackageEngineStream, AKillAtAnyMomentLeavesOnlyCompleteOutputs)
{
    writeBytes(files[0], pattern(48 << 20, 'h'));
    contents[0] = readBytes(files[0]);
    const fs::path complete = m_work.path() / "complete.pxa";
    ASSERT_TRUE(create(files, {&bob()}, complete).ok());
    // A package that was finished before the kill has all its entries (the
    // signature among them when the owner can sign).
    const size_t completeEntries = parseContainer(readBytes(complete)).entries.size();
    for (const bool creating : {true, false}) {
        for (const int ms : {2, 20, 60, 150, 400}) {
            SCOPED_TRACE(testing::Message() << (creating ? "creating" : "opening") << " killed after " << ms << " ms");
            const fs::path target = m_work.path() / "target";
            fs::remove_all(target);
            fs::create_directories(target);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const ErrorInfo result = creating ? create(files, {&bob()}, target / "p.pxa") : open(bob(), complete, target);
                ::_exit(result.ok() ? 0 : 1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            const std::vector<std::string> left = filesBelow(target);
            if (creating) {
                EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"p.pxa"});
                if (!left.empty())
                    EXPECT_EQ(parseContainer(readBytes(target / "p.pxa")).entries.size(), completeEntries);
            } else {
                for (const std::string& name : left) {
                    const auto it = std::find_if(files.begin(), files.end(),
                        [&](const fs::path& f) { return f.relative_path() == name; });
                    ASSERT_NE(it, files.end()) << name;
                    EXPECT_EQ(readBytes(target / name), contents[static_cast<size_t>(it - files.begin())]);
                }
            }
            EXPECT_TRUE(tempLeftovers().empty());
        }
    }
}
