// PackageEngine::writeContent: a package's files handed to a writer only
// after the whole package was verified, decrypted from the private copy the
// verifying pass made.

#include "engine/support/PackageEngineFixture.h"

#include "core/FileHandle.h"
#include "core/SystemError.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

using namespace PxaUtils;
using namespace PackageTest;

namespace {

class PackageContent : public PackageEngineTest {
protected:
    void SetUp() override
    {
        PackageEngineTest::SetUp();
        files = {m_src / "one.bin", m_src / "sub" / "two.txt"};
        writeBytes(files[0], std::string(300000, 'a'));
        writeBytes(files[1], "second file\n");
        package = m_work.path() / "p.pxa";
        ASSERT_TRUE(create(files, {&bob()}, package).ok());
    }

    // writeContent as Bob, with a copy in the temporary folder.
    ErrorInfo write(std::string& out, Recorder* recorder = nullptr, std::vector<std::u16string> names = {},
        std::function<bool(const uint8_t*, size_t)> writer = {})
    {
        PackageEngine engine(bob());
        engine.setPackagePath(u16(package));
        if (recorder)
            recorder->attach(engine);
        const int copy = ::open(m_tmp.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        EXPECT_GE(copy, 0);
        const FileHandle copyHandle(copy);
        if (!writer)
            writer = [&out](const uint8_t* data, size_t size) {
                out.append(reinterpret_cast<const char*>(data), size);
                return true;
            };
        std::vector<std::u16string> missing;
        const ErrorInfo result = engine.writeContent(copy, names, writer, missing);
        lastMissing = missing;
        return result;
    }

    std::vector<fs::path> files;
    fs::path package;
    std::vector<std::u16string> lastMissing;
};

TEST_F(PackageContent, APackageReplacedAfterTheVerifyingPassStillGivesTheVerifiedBytes)
{
    // Another valid package for Bob, moved over the first one while the first
    // run reads it: the bytes handed out are still the first package's.
    const fs::path other = m_work.path() / "other.pxa";
    writeBytes(files[1], "replaced\n");
    ASSERT_TRUE(create(files, {&bob()}, other).ok());
    Recorder rec;
    bool replaced = false;
    rec.answer = [&](const Report& r) {
        // The first run has the package open and goes on reading it.
        if (!replaced && r.operation == Decrypting) {
            fs::rename(other, package);
            replaced = true;
        }
        return true;
    };
    std::string out;
    ASSERT_TRUE(write(out, &rec).ok());
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(out == std::string(300000, 'a') + "second file\n") << out.size();
}

TEST_F(PackageContent, NamesSelectFilesAndUnknownNamesWriteNothing)
{
    // Names as list shows them, with '/'; a folder's name stands for its files.
    std::u16string two = PackageEngine::storedName(u16(files[1]), PathModeDropFirst);
    std::replace(two.begin(), two.end(), u'\\', u'/');
    const std::u16string folder = two.substr(0, two.rfind(u'/'));
    std::string out;
    ASSERT_TRUE(write(out, nullptr, {two}).ok());
    EXPECT_EQ(out, "second file\n");
    out.clear();
    ASSERT_TRUE(write(out, nullptr, {folder + u"/"}).ok());
    EXPECT_EQ(out, "second file\n");
    out.clear();
    const ErrorInfo result = write(out, nullptr, {folder, u"nothing", folder.substr(0, folder.size() - 1)});
    EXPECT_EQ(result, PackageEngine::namesMissing());
    EXPECT_EQ(lastMissing, (std::vector<std::u16string>{u"nothing", folder.substr(0, folder.size() - 1)}));
    EXPECT_EQ(out, "");
}

TEST_F(PackageContent, AWriterThatFailsStopsTheWork)
{
    size_t calls = 0;
    std::string out;
    const ErrorInfo result = write(out, nullptr, {}, [&calls](const uint8_t*, size_t) { return ++calls < 2; });
    EXPECT_EQ(result, PackageEngine::contentWriteFailed());
    EXPECT_EQ(calls, 2u);
    EXPECT_TRUE(tempLeftovers().empty());
}

} // namespace
