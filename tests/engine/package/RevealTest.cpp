// Revealing is all or nothing: a folder that cannot be made, a name taken
// in the meantime or a stop leaves the destination as it was, with the
// failing step's own reason and the path it is about.

#include "engine/support/PackageEngineFixture.h"
#include "engine/support/SmallFileSystem.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "package/PendingExtraction.h"

#include <fcntl.h>
#include <unistd.h>

using namespace PxaUtils;
using namespace PackageTest;

class Reveal : public PackageEngineTest {};

TEST_F(Reveal, AFolderThatCannotBeMadeOnAnInodeFullFileSystemRevealsNothing)
{
    const fs::path root = m_work.path() / "inodes";
    SmallFileSystem small(root, "size=4m,nr_inodes=64");
    if (!small.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const fs::path destination = root / "dest";
    writeBytes(destination / "a.txt", "old");
    const fs::path package = m_work.path() / "p.pxa";
    craftPackage(buildContainer(1, {{1, u"a.txt", "new"}, {1, u"b.txt", "b"}, {1, u"c\\z.txt", "z"}}), {&bob()},
        package);
    // Every inode taken, then as many given back as the package's files
    // need while they wait: the folder "c" is the first thing that fails.
    fs::create_directories(root / "fill");
    int fillers = 0;
    while (::close(::open((root / "fill" / std::to_string(fillers)).c_str(), O_CREAT | O_WRONLY, 0600)) == 0)
        ++fillers;
    for (int i = 1; i <= 3; ++i)
        fs::remove(root / "fill" / std::to_string(fillers - i));

    PackageEngine engine(bob());
    engine.setPackagePath(u16(package));
    engine.setDestinationFolder(u16(destination));
    const ErrorInfo result = engine.openPackage();
    EXPECT_EQ(result.code(), ErrorCode::DiskFull);
    EXPECT_EQ(result.category(), 2u);
    EXPECT_EQ(toUtf8(engine.failedPath()), (destination / "c").string());
    EXPECT_EQ(namesIn(destination), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(readBytes(destination / "a.txt"), "old");
}

TEST_F(Reveal, AFailedOrStoppedStepTakesBackEveryLinkExchangeAndFolder)
{
    const fs::path destination = m_out;
    for (const bool staged : {false, true}) {
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::string(staged ? "staged" : "unnamed") + (stop ? ", stopped" : ", name taken"));
            fs::remove_all(destination);
            writeBytes(destination / "keep.txt", "old");
            {
                PendingExtraction pending;
                if (staged)
                    pending.setDescriptorBudget(1);
                ASSERT_TRUE(pending.open(u16(destination)).ok());
                for (const char* name : {"keep.txt", "dir\\sub\\x.txt", "later.txt"}) {
                    ASSERT_TRUE(pending.begin(fromUtf8(name)).ok());
                    ASSERT_TRUE(pending.write(reinterpret_cast<const uint8_t*>("new"), 3).ok());
                    ASSERT_TRUE(pending.end().ok());
                }
                std::vector<std::u16string> existing;
                ASSERT_TRUE(pending.plan(existing).ok());
                EXPECT_EQ(existing, (std::vector<std::u16string>{u16(destination / "keep.txt")}));
                int asked = 0;
                ErrorInfo result;
                if (stop) {
                    // Asked before each file: the third never comes.
                    result = pending.reveal(false, [&] { return ++asked == 3; });
                    EXPECT_EQ(result.code(), ErrorCode::Cancelled);
                    EXPECT_TRUE(pending.failedPath().empty());
                } else {
                    // Another program takes the last name after the plan.
                    writeBytes(destination / "later.txt", "theirs");
                    result = pending.reveal(false);
                    EXPECT_EQ(result.code(), ErrorCode::FileExists);
                    EXPECT_EQ(toUtf8(pending.failedPath()), (destination / "later.txt").string());
                }
                EXPECT_EQ(result.category(), 2u);
            }
            // The staging folder goes with the pending files.
            EXPECT_EQ(readBytes(destination / "keep.txt"), "old");
            const std::vector<std::string> left = stop ? std::vector<std::string>{"keep.txt"}
                                                       : std::vector<std::string>{"keep.txt", "later.txt"};
            EXPECT_EQ(namesIn(destination), left);
            if (!stop)
                EXPECT_EQ(readBytes(destination / "later.txt"), "theirs");
        }
    }
}
