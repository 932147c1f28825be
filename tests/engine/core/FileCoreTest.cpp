#include "core/FileHandle.h"
#include "core/FileIo.h"
#include "core/FilePositionGuard.h"
#include "core/SystemError.h"
#include "core/TemporaryFile.h"
#include "core/TemporaryMarker.h"
#include "core/Utf.h"

#include "engine/support/TestFolder.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace PxaUtils;
namespace fs = std::filesystem;

// Both kinds of temporary file, the unnamed one and the hidden fallback: while
// written, nothing of the unnamed file and only a marked, locked hidden name
// of the other is in the folder; publish replaces the target (keeping its
// mode) and leaves no hidden name and no marker behind; discard leaves nothing.
TEST(TemporaryFile, IsInvisibleOrMarkedUntilPublishedAndLeavesNothing)
{
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "unnamed");
        TestFolder tmp;
        {
            std::ofstream(tmp.path() / "target") << "old";
        }
        ::chmod((tmp.path() / "target").c_str(), 0640);
        struct Folder {
            int fd;
            ~Folder() { ::close(fd); }
            int handle() const { return fd; }
        } folder {::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        ASSERT_GE(folder.fd, 0);
        TemporaryFile file;
        ASSERT_TRUE((hidden ? file.createHidden(folder.handle()) : file.create(folder.handle())).ok());
        ASSERT_EQ(::write(file.handle(), "new", 3), 3);
        const std::vector<std::string> during = namesIn(tmp.path());
        if (hidden) {
            // Beside the target: the hidden file and, where files take no
            // user attributes, the marker's folder.
            ASSERT_GE(during.size(), 2u);
            const std::string name = during[0];
            ASSERT_EQ(name.rfind(".PXA", 0), 0u);
            EXPECT_TRUE(TemporaryMarker::isMarked(folder.handle(), name, file.handle()));
            const int other = ::open((tmp.path() / name).c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the hidden file is held";
            ::close(other);
        } else {
            EXPECT_TRUE(file.isUnnamed());
            EXPECT_EQ(during, (std::vector<std::string> {"target"}));
        }
        ASSERT_TRUE(file.publish(folder.handle(), "target", true, true).ok());
        EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string> {"target"}));
        std::ifstream in(tmp.path() / "target");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
        struct stat st {};
        ASSERT_EQ(::stat((tmp.path() / "target").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        char value[64];
        EXPECT_LT(::getxattr((tmp.path() / "target").c_str(), TemporaryMarker::Attribute, value, sizeof value), 0);

        TemporaryFile dropped;
        ASSERT_TRUE((hidden ? dropped.createHidden(folder.handle()) : dropped.create(folder.handle())).ok());
        dropped.discard();
        EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string> {"target"}));
    }
}

// A scratch file never shows in its folder, is this user's alone and cannot
// be linked into the file system later.
TEST(TemporaryFile, AScratchFileIsPrivateAndStaysNameless)
{
    TestFolder tmp;
    const int folder = ::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const int fd = TemporaryFile::openScratch(folder);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "spool", 5), 5);
    EXPECT_TRUE(namesIn(tmp.path()).empty());
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    EXPECT_NE(::linkat(AT_FDCWD, self.c_str(), folder, "linked", AT_SYMLINK_FOLLOW), 0);
    EXPECT_TRUE(namesIn(tmp.path()).empty());
    ::close(fd);
    ::close(folder);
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
