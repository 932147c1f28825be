// Linux file names (bytes) and the package's UTF-16 names: the mapping is one
// to one, and every name packed comes back from a package byte for byte.

#include "engine/support/PackageEngineFixture.h"

#include "core/NativePath.h"
#include "core/SystemError.h"
#include "core/Utf.h"
#include "package/FolderWalk.h"
#include "package/StoredName.h"

#include <map>

using namespace PxaUtils;
using namespace PackageTest;

TEST(NativePath, MapsNamesBothWaysWithoutLoss)
{
    const struct {
        std::string native;
        std::u16string mapped;
    } cases[] = {
        { "plain/report.doc", u"plain/report.doc" },
        { "caf\xe9.txt", u"caf\xDCE9.txt" },                           // Latin-1, not UTF-8
        { "\xe2\x82", u"\xDCE2\xDC82" },                               // a sequence cut short
        { "\xed\xb2\x80", u"\xDCED\xDCB2\xDC80" },                     // an encoded surrogate
        { "\xc0\xaf", u"\xDCC0\xDCAF" },                               // an overlong '/'
        { "a\\b.txt", u"a\uF05Cb.txt" },                              // backslash
        { "a\xef\x81\x9c" "b", u"a\xDCEF\xDC81\xDC9C" u"b" },           // U+F05C itself
        { "\xf0\x9f\x98\x80.txt", u"\U0001F600.txt" },                 // emoji
        { "\xf0\x9f\x92\x80\x80", u"\U0001F480\xDC80" },               // U+1F480 is D83D DC80
        { "e\xcc\x81t\xcc\x81", u"e\u0301t\u0301" },                   // decomposed accents
        { "line\nbreak", u"line\nbreak" },
        { "C:", u"C\uF03A" },                                         // what Windows forbids
        { "a?b*c\"d<e>f|g", u"a\uF03Fb\uF02Ac\uF022d\uF03Ce\uF03Ef\uF07Cg" },
        { "\xef\x80\xba", u"\xDCEF\xDC80\xDCBA" },                       // U+F03A itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.native);
        EXPECT_EQ(pathFromNative(c.native), c.mapped);
        EXPECT_EQ(nativeFromPath(c.mapped), c.native);
    }
}

TEST(NativePath, TextTheMappingNeverMakesGivesNoSeparatorOrNul)
{
    // Only U+DC80..U+DCFF stand for bytes; other lone surrogates would
    // otherwise yield a NUL, a '/' or a '.'.
    const std::string replacement = "\xef\xbf\xbd";
    EXPECT_EQ(nativeFromPath(u"a\xDC00" u"b"), "a" + replacement + "b");
    EXPECT_EQ(nativeFromPath(u"a\xDC2F" u"b"), "a" + replacement + "b");
    EXPECT_EQ(nativeFromPath(u"\xD800"), replacement);
    EXPECT_EQ(nativeFromPath(u"\xD83D" u"x"), replacement + "x");
}

class FileNamesPackage : public PackageEngineTest {};

TEST_F(FileNamesPackage, EveryNameComesBackByteForByte)
{
    // Each file holds its own name, so a mix-up shows as well as a loss.
    const std::vector<std::string> names = {
        "caf\xe9.txt",
        "a\\b.txt",
        "a/b.txt",
        "d/..\\..\\b.txt",
        "\xf0\x9f\x98\x80.txt",
        "e\xcc\x81t\xcc\x81" "e\xcc\x81.txt",
        "line\nbreak.txt",
        "pua\xef\x81\x9c.txt",
        "\xed\xb2\x80.txt",
        "\xf0\x9f\x92\x80.txt",
        "\xff\xfe/\x80.bin",
        "C:",
        "z:/a?b",
        "pua\xef\x80\xba.txt",
    };
    for (const std::string& name : names) {
        fs::create_directories((m_src / name).parent_path());
        writeBytes(m_src / name, name);
    }
    FileSet files;
    FolderWalk walk([&](const std::u16string& path) { return files.insert(path), true; },
        [](const WalkReport& report) {
            ADD_FAILURE() << "walk reported " << report.path;
            return true;
        });
    ASSERT_TRUE(walk.walk(m_src.string()));
    ASSERT_EQ(files.size(), names.size());

    PackageEngine engine(alice());
    engine.setFiles(files);
    engine.setPathMode(PathModeDropFirst);
    engine.setPackagePath(u16(m_work.path() / "names.pxa"));
    engine.setRecipients({ &bob() });
    const ErrorInfo created = engine.createPackage();
    ASSERT_TRUE(created.ok()) << created.code();

    // Two different files never share a stored name.
    std::set<std::u16string> stored;
    for (const Entry& entry : innerOf(bob(), m_work.path() / "names.pxa").entries)
        stored.insert(entry.name);
    EXPECT_EQ(stored.size(), names.size());
    // A Windows reader meets no drive or stream name.
    const std::u16string root = storedName(pathFromNative(m_src.string()), PathModeDropFirst);
    EXPECT_EQ(stored.count(root + u"\\C\uF03A"), 1u);
    EXPECT_EQ(stored.count(root + u"\\z\uF03A\\a\uF03Fb"), 1u);

    const ErrorInfo opened = open(bob(), m_work.path() / "names.pxa", m_out);
    ASSERT_TRUE(opened.ok()) << opened.code();
    const fs::path extracted = m_out / m_src.relative_path();
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesBelow(extracted), expected);
    for (const std::string& name : names)
        EXPECT_EQ(readBytes(extracted / name), name) << name;
    EXPECT_EQ(filesBelow(m_out).size(), names.size());
}

TEST_F(FileNamesPackage, AStoredNameNoReaderCouldPlaceIsRefusedBeforeAnythingIsWritten)
{
    writeBytes(m_src / "a.txt", "a");
    for (const char16_t* chosen : {u"a//b.txt", u"../a.txt", u"sub/./a.txt", u"sub/"}) {
        SCOPED_TRACE(toUtf8(chosen));
        PackageEngine engine(alice());
        Recorder rec;
        rec.attach(engine);
        FileSet files;
        files.insert(u16(m_src / "a.txt"));
        engine.setFiles(files);
        engine.setStoredPaths({{u16(m_src / "a.txt"), chosen}});
        engine.setPackagePath(u16(m_work.path() / "refused.pxa"));
        engine.setRecipients({&bob()});
        EXPECT_EQ(engine.createPackage().code(), ErrorCode::InvalidName);
        ASSERT_EQ(rec.count(EngineError), 1u);
        EXPECT_EQ(rec.reports.back().name, u16(m_src / "a.txt"));
        EXPECT_FALSE(fs::exists(m_work.path() / "refused.pxa"));
    }
}
