// Creating and opening packages: layout, recipients, progress order and
// source files that vanish.

#include "engine/support/PackageEngineFixture.h"

#include "core/Progress.h"
#include "core/Utf.h"

#include <sys/stat.h>

using namespace PxaUtils;
using namespace PackageTest;

namespace {

std::string pattern(size_t size, char seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(seed + i * 7 + i / 251);
    return s;
}

// Stored name of a source path with the default path mode: without its first component.
std::u16string storedOf(const fs::path& path)
{
    std::u16string s = u16(path).substr(1);
    for (char16_t& c : s)
        if (c == u'/')
            c = u'\\';
    return s;
}

} // namespace

class PackageEngineCreate : public PackageEngineTest {
protected:
    void SetUp() override
    {
        PackageEngineTest::SetUp();
        // In file set order; the sizes give a partial block, an empty file and
        // an exact multiple of the copy block.
        files = {m_src / "a" / "x.txt", m_src / "b.bin", m_src / "c.bin"};
        contents = {pattern(5000, 'a'), std::string(), pattern(8192, 'c')};
        for (size_t i = 0; i < files.size(); ++i)
            writeBytes(files[i], contents[i]);
    }
    std::vector<fs::path> files;
    std::vector<std::string> contents;
};

TEST_F(PackageEngineCreate, TwoRecipientsThreeFilesGiveTheTwoLayers)
{
    // The layout of an unsigned package: envelope and ciphertext.
    const fs::path package = m_work.path() / "p.pxa";
    Recorder rec;
    ASSERT_TRUE(create(files, {&alice(), &bob()}, package, &rec, PathModeDropFirst, false).ok());
    EXPECT_TRUE(tempLeftovers().empty());

    const std::string bytes = readBytes(package);
    const Container outer = parseContainer(bytes);
    EXPECT_EQ(outer.contentType, 2u);
    EXPECT_EQ(outer.version, 1u);
    ASSERT_EQ(outer.entries.size(), 2u);
    EXPECT_EQ(outer.entries[0].flags, 2u);
    EXPECT_EQ(outer.entries[1].flags, 1u);
    for (const Entry& e : outer.entries) {
        EXPECT_EQ(e.name.rfind(u"PXA", 0), 0u) << toUtf8(e.name);
        EXPECT_EQ(e.name.find(u'\\'), std::u16string::npos);
    }
    EXPECT_EQ(bytes.size(), 76 + 2 * (outer.entries[0].name.size() + outer.entries[1].name.size())
            + outer.entries[0].data.size() + outer.entries[1].data.size());

    for (const ContactRecord* reader : {&alice(), &bob()}) {
        const Container inner = innerOf(*reader, package);
        EXPECT_EQ(inner.contentType, 1u);
        ASSERT_EQ(inner.entries.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(inner.entries[i].flags, 1u);
            EXPECT_EQ(inner.entries[i].name, storedOf(files[i]));
            EXPECT_EQ(inner.entries[i].data, contents[i]);
        }
    }

    // The first pass reports WritingFile per 4096-byte block of each file
    // (none for the empty one), the second Encrypting per 992-byte piece of
    // the inner container, the last one at the ciphertext's length.
    const std::vector<std::pair<uint32_t, std::u16string>> expected = {{WritingFile, storedOf(files[0])},
        {WritingFile, storedOf(files[2])}, {Encrypting, u""}};
    EXPECT_EQ(rec.steps(), expected);
    size_t writesOfA = 0;
    for (const Report& r : rec.reports)
        if (r.operation == WritingFile && r.name == storedOf(files[0])) {
            ++writesOfA;
            EXPECT_EQ(r.total, 5000u);
        }
    EXPECT_EQ(writesOfA, 2u);
    const uint64_t innerSize = 32 + 3 * 20 + 2 * (storedOf(files[0]).size() + storedOf(files[1]).size()
        + storedOf(files[2]).size() + 3) + 5000 + 8192;
    EXPECT_EQ(rec.count(Encrypting), innerSize / 992 + 1);
    EXPECT_EQ(rec.reports.back().operation, Encrypting);
    EXPECT_EQ(rec.reports.back().total, innerSize);
    EXPECT_EQ(rec.reports.back().done, outer.entries[1].data.size());
}

TEST_F(PackageEngineCreate, EachRecipientOpensItAndANonRecipientIsTold)
{
    const fs::path package = m_work.path() / "p.pxa";
    ASSERT_TRUE(create(files, {&alice(), &bob()}, package).ok());
    ::chmod(package.c_str(), 0444); // opening only reads

    for (const ContactRecord* reader : {&alice(), &bob()}) {
        const fs::path out = m_out / toUtf8(reader->name());
        fs::create_directories(out);
        Recorder rec;
        ASSERT_TRUE(open(*reader, package, out, &rec).ok()) << toUtf8(reader->name());
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(readBytes(out / files[i].relative_path()), contents[i]);
        EXPECT_EQ(filesBelow(out).size(), 3u);
        // Validation of the outer part, the decryption in bytes, then each
        // file by name (the empty one too) once the package has verified.
        const std::vector<std::pair<uint32_t, std::u16string>> expected = {{Hashing, u""}, {Decrypting, u""},
            {ExtractingFile, storedOf(files[0])}, {ExtractingFile, storedOf(files[1])},
            {ExtractingFile, storedOf(files[2])}};
        EXPECT_EQ(rec.steps(), expected);
        EXPECT_EQ(rec.count(EngineError), 0u);
        EXPECT_TRUE(tempLeftovers().empty());
    }

    Recorder rec;
    const ErrorInfo denied = open(carol(), package, m_out / "carol", &rec);
    EXPECT_EQ(denied.code(), 82u);
    EXPECT_EQ(denied.category(), 2u);
    ASSERT_EQ(rec.count(EngineError), 1u);
    // The package is checked whole first, so that a damaged one is not
    // taken for one that is not for the user.
    const auto steps = rec.steps();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].first, static_cast<uint32_t>(Hashing));
    EXPECT_EQ(steps.back().first, static_cast<uint32_t>(EngineError));
    for (const Report& r : rec.reports)
        if (r.operation == EngineError) {
            EXPECT_EQ(r.code, 0x8009100Bu);
            EXPECT_EQ(r.category, 2u);
        }
    EXPECT_TRUE(filesBelow(m_out / "carol").empty());
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST_F(PackageEngineCreate, ExtractingTwiceReplacesTheFilesAndAPlainContainerNeedsNoKey)
{
    const fs::path package = m_work.path() / "p.pxa";
    ASSERT_TRUE(create(files, {&bob()}, package).ok());
    writeBytes(m_out / files[0].relative_path(), "stale and longer than before, to be replaced entirely");
    ASSERT_TRUE(open(bob(), package, m_out).ok());
    ASSERT_TRUE(open(bob(), package, m_out).ok());
    EXPECT_EQ(readBytes(m_out / files[0].relative_path()), contents[0]);
    EXPECT_EQ(filesBelow(m_out).size(), 3u);

    // Without recipients nothing is encrypted: the package is the plain container.
    const fs::path plain = m_work.path() / "plain.pxa";
    ASSERT_TRUE(create(files, {}, plain, nullptr, PathModeFileName).ok());
    const Container c = parseContainer(readBytes(plain));
    EXPECT_EQ(c.contentType, 1u);
    ASSERT_EQ(c.entries.size(), 3u);
    EXPECT_EQ(c.entries[0].name, u"x.txt");
    const fs::path out = m_out / "plain";
    fs::create_directories(out);
    ASSERT_TRUE(open(carol(), plain, out).ok());
    EXPECT_EQ(filesBelow(out), (std::vector<std::string>{"b.bin", "c.bin", "x.txt"}));
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST_F(PackageEngineCreate, AVanishedSourceAsksAndTheAnswerDecides)
{
    fs::remove(files[1]);
    struct Case {
        bool answer;
        bool withCallback;
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "continue " << c.answer << " callback " << c.withCallback);
        const fs::path package = m_work.path() / "p.pxa";
        fs::remove(package);
        Recorder rec;
        rec.answer = [&](const Report& r) { return r.operation != EngineError || c.answer; };
        const ErrorInfo result = create(files, {&alice()}, package, c.withCallback ? &rec : nullptr);
        if (c.answer) {
            ASSERT_TRUE(result.ok());
            const Container inner = innerOf(alice(), package);
            ASSERT_EQ(inner.entries.size(), 2u);
            EXPECT_EQ(inner.entries[0].name, storedOf(files[0]));
            EXPECT_EQ(inner.entries[1].name, storedOf(files[2]));
        } else {
            EXPECT_EQ(result.category(), 3u);
            EXPECT_FALSE(fs::exists(package));
        }
        if (c.withCallback) {
            ASSERT_EQ(rec.count(EngineError), 1u);
            const auto steps = rec.steps();
            // The error comes at the file's place: after the first file, before the third.
            ASSERT_GE(steps.size(), 2u);
            EXPECT_EQ(steps[0].first, static_cast<uint32_t>(WritingFile));
            EXPECT_EQ(steps[1], (std::pair<uint32_t, std::u16string>(EngineError, u16(files[1]))));
            for (const Report& r : rec.reports)
                if (r.operation == EngineError) {
                    EXPECT_EQ(r.code, 2u);
                    EXPECT_EQ(r.category, 2u);
                }
            if (!c.answer)
                EXPECT_EQ(rec.count(Hashing), 0u);
        }
        EXPECT_TRUE(tempLeftovers().empty());
    }
}

TEST_F(PackageEngineCreate, NothingToPackIsAFailure)
{
    const fs::path package = m_work.path() / "p.pxa";
    // Every file vanished and the user went on each time: no package at all.
    for (const fs::path& f : files)
        fs::remove(f);
    Recorder rec;
    ErrorInfo result = create(files, {&alice()}, package, &rec);
    EXPECT_EQ(result.code(), 13u);
    EXPECT_EQ(result.category(), 2u);
    EXPECT_EQ(rec.count(EngineError), 3u);
    EXPECT_FALSE(fs::exists(package));

    // A folder in the file set is not read as a file, and neither is a pipe
    // (which would block the open).
    fs::create_directories(m_src / "folder");
    ASSERT_EQ(::mkfifo((m_src / "pipe").c_str(), 0600), 0);
    Recorder special;
    result = create({m_src / "folder", m_src / "pipe"}, {&alice()}, package, &special);
    EXPECT_EQ(result.code(), 13u);
    ASSERT_EQ(special.count(EngineError), 2u);
    EXPECT_EQ(special.reports[0].code, 5u);

    PackageEngine engine(alice());
    engine.setPackagePath(u16(package));
    result = engine.createPackage(); // no files
    EXPECT_EQ(result.code(), 13u);
    FileSet set;
    set.insert(u16(files[0]));
    engine.setFiles(set);
    engine.setPackagePath(u"");
    result = engine.createPackage(); // no package path
    EXPECT_EQ(result.code(), 13u);
    EXPECT_EQ(result.category(), 2u);
    EXPECT_FALSE(fs::exists(package));
    EXPECT_TRUE(tempLeftovers().empty());
}
