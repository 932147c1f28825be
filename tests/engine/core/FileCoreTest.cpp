#include "core/FileHandle.h"
#include "core/FileIo.h"
#include "core/FilePositionGuard.h"
#include "core/SystemError.h"
#include "core/TempFile.h"
#include "core/Utf.h"

#include "engine/support/TestFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace PxaUtils;
namespace fs = std::filesystem;

TEST(TempFile, CreatesAPrivatePxaFileInTmpdir)
{
    TestFolder tmp;
    ScopedEnv env("TMPDIR", tmp.path().string());
    std::u16string path;
    FileHandle file;
    ASSERT_TRUE(createTempFile(path, file).ok());
    EXPECT_TRUE(file.isValid());
    const fs::path p(toUtf8(path));
    EXPECT_EQ(p.parent_path(), tmp.path());
    EXPECT_EQ(p.filename().string().rfind("PXA", 0), 0u);
    EXPECT_EQ(p.extension(), ".tmp");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(file.closeAndDelete());
    EXPECT_FALSE(fs::exists(p));
}

TEST(TempFile, OverlongTemporaryFolderIsRefused)
{
    ScopedEnv env("TMPDIR", "/" + std::string(300, 'x'));
    std::u16string path;
    FileHandle file;
    const ErrorInfo e = createTempFile(path, file);
    EXPECT_EQ(e.code(), 13u);
    EXPECT_EQ(e.category(), 2u);
    EXPECT_TRUE(path.empty());
}

TEST(TempFile, FolderLengthCountsCharactersNotBytes)
{
    // Two folders of 100 two-byte characters: over 400 bytes, far fewer characters.
    TestFolder tmp;
    const std::string wide = [] { std::string s; for (int i = 0; i < 100; ++i) s += "\u00e9"; return s; }();
    const fs::path deep = tmp.path() / wide / wide;
    fs::create_directories(deep);
    ScopedEnv env("TMPDIR", deep.string());
    std::u16string path;
    FileHandle file;
    ASSERT_TRUE(createTempFile(path, file).ok());
    EXPECT_EQ(fs::path(toUtf8(path)).parent_path(), deep);
    EXPECT_TRUE(file.closeAndDelete());
}

TEST(FileHandle, AFolderIsNotOpenedAsAFile)
{
    TestFolder tmp;
    FileHandle file;
    EXPECT_FALSE(file.open(fromUtf8(tmp.path().string()), FileDisposition::OpenExisting, FileAccess::Read, FileShare::Read));
    EXPECT_FALSE(file.isValid());
    EXPECT_EQ(lastSystemError(), 5u);
}

TEST(FileHandle, CloseAndDeleteAfterCloseOrReleaseDeletesNothing)
{
    TestFolder tmp;
    const std::u16string path = fromUtf8((tmp.path() / "a.bin").string());
    FileHandle file;
    ASSERT_TRUE(file.open(path, FileDisposition::CreateAlways, FileAccess::ReadWrite, FileShare::ReadWrite));
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file.closeAndDelete());
    EXPECT_TRUE(fs::exists(toUtf8(path)));

    ASSERT_TRUE(file.open(path, FileDisposition::OpenExisting, FileAccess::Read, FileShare::Read));
    const NativeHandle fd = file.release();
    EXPECT_FALSE(file.closeAndDelete());
    EXPECT_TRUE(fs::exists(toUtf8(path)));
    EXPECT_EQ(::close(fd), 0); // still open under its new owner
}

TEST(FileHandle, CreateAlwaysTruncatesAnExistingFile)
{
    TestFolder tmp;
    const std::u16string path = fromUtf8((tmp.path() / "c.bin").string());
    FileHandle file;
    ASSERT_TRUE(file.open(path, FileDisposition::CreateAlways, FileAccess::Write, FileShare::Read));
    ASSERT_TRUE(writeFile(file.handle(), "old content", 11));
    file.close();
    ASSERT_TRUE(file.open(path, FileDisposition::CreateAlways, FileAccess::ReadWrite, FileShare::ReadWrite));
    uint64_t size = 1;
    ASSERT_TRUE(fileSize(file.handle(), size));
    EXPECT_EQ(size, 0u);
}

TEST(FileHandle, FailedOpenKeepsPathAndModes)
{
    FileHandle file;
    EXPECT_FALSE(file.open(u"/nonexistent/dir/x", FileDisposition::OpenExisting, FileAccess::Read, FileShare::Read));
    EXPECT_FALSE(file.isValid());
    EXPECT_EQ(file.path(), u"/nonexistent/dir/x");
    EXPECT_EQ(file.disposition(), FileDisposition::OpenExisting);
    EXPECT_EQ(file.access(), FileAccess::Read);
}

TEST(FilePositionGuard, RestoresThePosition)
{
    TestFolder tmp;
    FileHandle file;
    ASSERT_TRUE(file.open(fromUtf8((tmp.path() / "p").string()), FileDisposition::CreateAlways, FileAccess::ReadWrite, FileShare::ReadWrite));
    ASSERT_TRUE(writeFile(file.handle(), "0123456789", 10));
    ASSERT_TRUE(seekTo(file.handle(), 3));
    {
        FilePositionGuard guard(file.handle());
        ASSERT_TRUE(seekTo(file.handle(), 9));
    }
    uint64_t pos = 0;
    ASSERT_TRUE(currentPosition(file.handle(), pos));
    EXPECT_EQ(pos, 3u);
}

TEST(Utf, RoundTripsAndReplacesInvalidSequences)
{
    const std::u16string text = u"r\u00e9sum\u00e9 \U0001F512 \u4e2d";
    EXPECT_EQ(fromUtf8(toUtf8(text)), text);
    EXPECT_EQ(fromUtf8("\xff"), u"\ufffd");
    EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}
