#include "engine/support/ContainerTestSupport.h"
#include "engine/support/TestFolder.h"

#include "core/FileIo.h"
#include "core/SystemError.h"
#include "crypto/ContainerDigest.h"
#include "package/PackageContainer.h"
#include "support/ContainerWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace PxaUtils;
using namespace ContainerTestSupport;
using PxaTest::ContainerWriter;
using PxaTest::SourceEntry;

namespace {

uint32_t le32(const Bytes& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The MD5 of the file's bytes from offset 20 on, from the md5sum tool.
std::string md5sumOfTail(const std::filesystem::path& path)
{
    const std::string command = "tail -c +21 '" + path.string() + "' | md5sum";
    FILE* pipe = ::popen(command.c_str(), "r");
    char line[128] = {};
    if (!pipe || !std::fgets(line, sizeof line, pipe))
        return {};
    ::pclose(pipe);
    return std::string(line, 32);
}

std::string hex(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

struct Opened {
    PackageContainer container;
    ErrorInfo result;
    explicit Opened(const std::filesystem::path& path, Recorder* recorder = nullptr)
    {
        if (recorder)
            container.setCallback(&Recorder::callback, &recorder->parameter);
        result = container.openForReading(openFd(path, FileDisposition::OpenExisting));
    }
};

class Container : public ::testing::Test {
protected:
    TestFolder folder;
    std::filesystem::path file(const std::string& name) const { return folder.path() / name; }
};

} // namespace

TEST_F(Container, OneEntryContainerIsLaidOutByteForByte)
{
    const auto path = file("one.pxa");
    ASSERT_TRUE(writeContainer(folder.path(), path, {{u"docs\\a.txt", {'x', 'y', 'z'}}}).ok());
    const Bytes b = readBytes(path);
    ASSERT_EQ(b.size(), 77u);

    const Bytes magic = {0x70, 0x78, 0x61, 0x00};
    EXPECT_TRUE(std::equal(magic.begin(), magic.end(), b.begin()));
    EXPECT_EQ(hex(b.data() + 4, 16), md5sumOfTail(path));
    EXPECT_EQ(le32(b, 20), 1u); // content type
    EXPECT_EQ(le32(b, 24), 1u); // version
    EXPECT_EQ(le32(b, 28), 1u); // entry count
    EXPECT_TRUE(std::equal(magic.begin(), magic.end(), b.begin() + 32));
    EXPECT_EQ(le32(b, 36), 1u);  // flags
    EXPECT_EQ(le32(b, 40), 22u); // name length
    EXPECT_EQ(le32(b, 44), 3u);  // data size, low half
    EXPECT_EQ(le32(b, 48), 0u);  // data size, high half
    const std::u16string name = u"docs\\a.txt";
    for (size_t i = 0; i < name.size(); ++i) {
        EXPECT_EQ(b[52 + 2 * i], name[i]);
        EXPECT_EQ(b[53 + 2 * i], 0);
    }
    EXPECT_EQ(b[72], 0);
    EXPECT_EQ(b[73], 0);
    EXPECT_EQ(std::string(b.begin() + 74, b.end()), "xyz");

    Opened opened(path);
    ASSERT_TRUE(opened.result.ok());
    EXPECT_EQ(opened.container.contentType(), PlainContainer);
    EXPECT_EQ(opened.container.entryCount(), 1u);
    ContainerEntries entries;
    ASSERT_TRUE(opened.container.listEntries(entries).ok());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name(), name);
    EXPECT_EQ(entries[0].dataOffset(), 74u);
    EXPECT_EQ(entries[0].dataSize(), 3u);
    EXPECT_EQ(entries[0].flags(), DataEntry);

    const auto out = file("out");
    FileHandle target;
    ASSERT_TRUE(target.open(u16(out), FileDisposition::CreateAlways, FileAccess::ReadWrite, FileShare::ReadWrite));
    const ErrorInfo copied = entries[0].copyDataTo(target.handle());
    EXPECT_TRUE(copied.ok());
    target.close();
    EXPECT_EQ(readBytes(out), (Bytes {'x', 'y', 'z'}));
}

TEST_F(Container, PackageOfTwoEntriesHasTheDocumentedLength)
{
    const auto path = file("package.pxa");
    const Bytes envelope = patternBytes(301), cipher = patternBytes(4112, 7);
    ASSERT_TRUE(writeContainer(folder.path(), path,
                               {{u"PXAab12cd.tmp", envelope, EnvelopeEntry}, {u"PXAzz99.tmp", cipher, DataEntry}},
                               EncryptedPackage)
                    .ok());
    EXPECT_EQ(readBytes(path).size(), 76u + 2 * (13 + 11) + envelope.size() + cipher.size());
    Opened opened(path);
    ASSERT_TRUE(opened.result.ok());
    EXPECT_EQ(opened.container.contentType(), EncryptedPackage);
    ContainerEntries entries;
    ASSERT_TRUE(opened.container.listEntries(entries).ok());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].isEnvelope());
    EXPECT_FALSE(entries[1].isEnvelope());
}

TEST_F(Container, DigestCoversEverythingFromOffsetTwenty)
{
    const auto good = file("good.pxa");
    ASSERT_TRUE(writeContainer(folder.path(), good, {{u"a", patternBytes(3000)}, {u"b", patternBytes(10, 2)}}).ok());
    const Bytes image = readBytes(good);

    struct Case {
        const char* what;
        void (*edit)(Bytes&);
        bool accepted;
        bool hashes; // whether validation gets as far as hashing
    };
    const Case cases[] = {
        {"byte at offset 20 changed", [](Bytes& b) { b[20] ^= 1; }, false, true},
        {"version changed", [](Bytes& b) { b[24] = 7; }, false, true},
        {"version changed, digest updated", [](Bytes& b) { b[24] = 7; fixDigest(b); }, true, true},
        {"entry data changed", [](Bytes& b) { b[100] ^= 0x80; }, false, true},
        {"last byte changed", [](Bytes& b) { b.back() ^= 1; }, false, true},
        {"byte appended", [](Bytes& b) { b.push_back(0); }, false, true},
        {"byte appended, digest updated", [](Bytes& b) { b.push_back(0); fixDigest(b); }, true, true},
        {"first magic byte changed", [](Bytes& b) { b[0] = 'P'; }, false, false},
        {"magic NUL changed", [](Bytes& b) { b[3] = 1; }, false, false},
        {"digest byte changed", [](Bytes& b) { b[10] ^= 1; }, false, true},
        {"zero entry count, digest updated", [](Bytes& b) { b[28] = 0; fixDigest(b); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes edited = image;
        c.edit(edited);
        const auto path = file("edited.pxa");
        writeBytes(path, edited);
        Recorder recorder;
        Opened opened(path, &recorder);
        if (c.accepted) {
            EXPECT_TRUE(opened.result.ok());
            EXPECT_NE(opened.container.handle(), InvalidHandle);
        } else {
            EXPECT_EQ(opened.result.code(), ErrorCode::BadFormat);
            EXPECT_EQ(opened.result.category(), CategorySystem);
            EXPECT_EQ(opened.container.handle(), InvalidHandle);
            // The failure is also reported, with its code in the user parameter.
            ASSERT_FALSE(recorder.reports.empty());
            EXPECT_EQ(recorder.reports.back(), (Report {EngineError, 0, 0, u""}));
            EXPECT_EQ(recorder.parameter.error.code(), ErrorCode::BadFormat);
            EXPECT_EQ(recorder.parameter.error.category(), CategorySystem);
        }
        EXPECT_EQ(!recorder.doneOf(Hashing).empty(), c.hashes);
    }
}

TEST_F(Container, ShortOrEmptyFilesAreNotContainers)
{
    for (size_t size : {0u, 1u, 31u}) {
        SCOPED_TRACE(size);
        Bytes image(size, 0);
        if (size >= 4)
            image[0] = 0x70, image[1] = 0x78, image[2] = 0x61;
        writeBytes(file("short.pxa"), image);
        Opened opened(file("short.pxa"));
        EXPECT_EQ(opened.result.code(), ErrorCode::BadFormat);
        EXPECT_EQ(opened.result.category(), CategorySystem);
    }
    PackageContainer container;
    EXPECT_EQ(container.openForReading(InvalidHandle).code(), ErrorCode::InvalidHandle);
    ContainerEntries entries;
    EXPECT_EQ(container.listEntries(entries).code(), ErrorCode::InvalidHandle);
}

TEST_F(Container, EmptyNamesAndEmptyEntries)
{
    const auto path = file("odd.pxa");
    ASSERT_TRUE(writeContainer(folder.path(), path, {{u"", {'d', 'a', 't'}}, {u"z", {}}, {u"", {}}}).ok());
    const Bytes b = readBytes(path);
    // First entry: name length 0 and the data right behind its header.
    EXPECT_EQ(le32(b, 40), 0u);
    EXPECT_EQ(std::string(b.begin() + 52, b.begin() + 55), "dat");
    // Second entry: name "z" and data size 0, so the third header follows at once.
    EXPECT_EQ(le32(b, 55 + 8), 4u);
    EXPECT_EQ(le32(b, 55 + 12), 0u);
    EXPECT_EQ(le32(b, 55 + 24), ContainerMagic);
    EXPECT_EQ(b.size(), 32u + 20 + 3 + 20 + 4 + 20);

    Opened opened(path);
    ASSERT_TRUE(opened.result.ok());
    ContainerEntries entries;
    ASSERT_TRUE(opened.container.listEntries(entries).ok());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name(), u"");
    EXPECT_EQ(entries[1].name(), u"z");
    EXPECT_EQ(entries[1].dataSize(), 0u);
    // An empty entry has nothing to copy.
    FileHandle target;
    ASSERT_TRUE(target.open(u16(file("t")), FileDisposition::CreateAlways, FileAccess::ReadWrite, FileShare::ReadWrite));
    EXPECT_EQ(entries[1].copyDataTo(target.handle()).code(), ErrorCode::InvalidHandle);
    EXPECT_EQ(entries[0].copyDataTo(InvalidHandle).code(), ErrorCode::InvalidHandle);
}

TEST_F(Container, ReportsOnePerBlockWithTheSameTotals)
{
    // Sizes around the 4096-byte report block and the larger internal chunk.
    // The source and the extracted file live either on the container's file
    // system (copied by the kernel) or in memory (copied through a buffer).
    for (const bool inMemory : {false, true})
    for (size_t size : {1u, 4095u, 4096u, 8192u, 5000u, 1048576u, 3u * 1048576u + 4097u}) {
        SCOPED_TRACE(std::to_string(size) + (inMemory ? " in memory" : " on disk"));
        const Bytes data = patternBytes(size, static_cast<uint8_t>(size));
        const auto sourcePath = file("source");
        writeBytes(sourcePath, data);
        const auto path = file("blocks.pxa");
        const auto memoryFile = [&](const Bytes& content) {
            const int fd = ::memfd_create("test", MFD_CLOEXEC);
            EXPECT_TRUE(writeFile(fd, content.data(), content.size()));
            EXPECT_TRUE(seekTo(fd, content.size() == 4 ? 4 : 0));
            return fd;
        };

        Recorder recorder;
        ContainerWriter writer;
        writer.setCallback(&Recorder::callback, &recorder.parameter);
        ASSERT_TRUE(writer.attach(openFd(path, FileDisposition::CreateAlways), PlainContainer).ok());
        FileHandle source(inMemory ? memoryFile(data) : InvalidHandle);
        if (!inMemory)
            ASSERT_TRUE(source.open(u16(sourcePath), FileDisposition::OpenExisting, FileAccess::Read, FileShare::ReadWrite));
        SourceEntry entry(u"big\\file.bin", source.handle(), DataEntry);
        entry.setCallback(&Recorder::callback);
        entry.setUserParameter(&recorder.parameter);
        ASSERT_TRUE(writer.addEntry(entry).ok());
        // The source's position is left where it was, and the name pointer is put back.
        uint64_t position = 1;
        ASSERT_TRUE(currentPosition(source.handle(), position));
        EXPECT_EQ(position, 0u);
        EXPECT_EQ(recorder.parameter.currentName, nullptr);
        ASSERT_TRUE(writer.close().ok());

        std::vector<uint64_t> expected;
        for (uint64_t done = 4096; done < size; done += 4096)
            expected.push_back(done);
        expected.push_back(size);
        if (size % 4096 == 0)
            expected.push_back(size); // the final empty read is reported too
        EXPECT_EQ(recorder.doneOf(WritingFile), expected);
        for (const Report& r : recorder.reports)
            if (r.operation == WritingFile) {
                EXPECT_EQ(r.total, size);
                EXPECT_EQ(r.name, u"big\\file.bin");
            }

        // Hashing: one report per 1024 bytes hashed plus the final short or empty block.
        const uint64_t fileBytes = 32 + 20 + 26 + size;
        const uint64_t hashed = fileBytes - 20;
        const std::vector<uint64_t> hashing = recorder.doneOf(Hashing);
        ASSERT_EQ(hashing.size(), hashed / 1024 + 1);
        EXPECT_EQ(hashing.front(), std::min<uint64_t>(1024, hashed));
        EXPECT_EQ(hashing.back(), hashed);
        for (const Report& r : recorder.reports)
            if (r.operation == Hashing)
                EXPECT_EQ(r.total, fileBytes);
        EXPECT_EQ(md5sumOfTail(path), hex(readBytes(path).data() + 4, 16));

        // Reading back: extraction reports per block, and the bytes match.
        Recorder readRecorder;
        Opened opened(path, &readRecorder);
        ASSERT_TRUE(opened.result.ok());
        ContainerEntries entries;
        ASSERT_TRUE(opened.container.listEntries(entries).ok());
        setEntriesCallback(entries, &Recorder::callback, &readRecorder.parameter);
        const auto out = file("out");
        const Bytes head = {'h', 'e', 'a', 'd'};
        FileHandle target(inMemory ? memoryFile(head) : InvalidHandle);
        if (!inMemory) {
            ASSERT_TRUE(target.open(u16(out), FileDisposition::CreateAlways, FileAccess::ReadWrite, FileShare::ReadWrite));
            ASSERT_TRUE(writeFile(target.handle(), head.data(), head.size()));
        }
        ASSERT_TRUE(seekTo(opened.container.handle(), 5));
        ASSERT_TRUE(entries[0].copyDataTo(target.handle()).ok());
        ASSERT_TRUE(currentPosition(opened.container.handle(), position));
        EXPECT_EQ(position, 5u);
        Bytes expectedOut = head;
        expectedOut.insert(expectedOut.end(), data.begin(), data.end());
        Bytes actualOut(expectedOut.size() + 1);
        EXPECT_EQ(::pread(target.handle(), actualOut.data(), actualOut.size(), 0), static_cast<ssize_t>(expectedOut.size()));
        actualOut.resize(expectedOut.size());
        EXPECT_TRUE(actualOut == expectedOut);

        std::vector<uint64_t> extracting;
        for (uint64_t done = 4096; done < size; done += 4096)
            extracting.push_back(done);
        extracting.push_back(size);
        EXPECT_EQ(readRecorder.doneOf(ExtractingFile), extracting);
        EXPECT_EQ(readRecorder.reports.back().name, u"big\\file.bin");
    }
}

TEST_F(Container, CancellingThroughTheCallback)
{
    const Bytes data = patternBytes(20000);
    const auto sourcePath = file("source");
    writeBytes(sourcePath, data);
    FileHandle source;
    ASSERT_TRUE(source.open(u16(sourcePath), FileDisposition::OpenExisting, FileAccess::Read, FileShare::ReadWrite));

    // Stopping the copy into the container: cancelled, the entry is not counted,
    // and a container without entries is closed without a header.
    {
        const auto path = file("stopped-write.pxa");
        Recorder recorder;
        recorder.stopAt = 2;
        ContainerWriter writer;
        writer.setCallback(&Recorder::callback, &recorder.parameter);
        ASSERT_TRUE(writer.attach(openFd(path, FileDisposition::CreateAlways), PlainContainer).ok());
        SourceEntry entry(u"a", source.handle(), DataEntry);
        entry.setCallback(&Recorder::callback);
        entry.setUserParameter(&recorder.parameter);
        const ErrorInfo added = writer.addEntry(entry);
        EXPECT_EQ(added.category(), CategoryCancelled);
        EXPECT_EQ(writer.entryCount(), 0u);
        EXPECT_EQ(recorder.doneOf(WritingFile), (std::vector<uint64_t> {4096, 8192}));
        EXPECT_TRUE(writer.close().ok());
        EXPECT_TRUE(recorder.doneOf(Hashing).empty());
        const Bytes b = readBytes(path);
        ASSERT_GE(b.size(), 32u);
        EXPECT_TRUE(std::all_of(b.begin(), b.begin() + 32, [](uint8_t x) { return x == 0; }));
    }

    // Stopping the digest at close: (0x80090002, 2) and a zero digest behind a written header.
    const auto path = file("stopped-digest.pxa");
    {
        Recorder recorder;
        ContainerWriter writer;
        ASSERT_TRUE(writer.attach(openFd(path, FileDisposition::CreateAlways), PlainContainer).ok());
        ASSERT_TRUE(writer.addEntry(SourceEntry(u"a", source.handle(), DataEntry)).ok());
        recorder.stopAt = 3;
        writer.setCallback(&Recorder::callback, &recorder.parameter);
        const ErrorInfo closed = writer.close();
        EXPECT_EQ(closed.code(), ErrorCode::NteBadUid);
        EXPECT_EQ(closed.category(), CategorySystem);
        EXPECT_EQ(recorder.doneOf(Hashing).size(), 3u);
        EXPECT_EQ(writer.handle(), InvalidHandle);
        const Bytes b = readBytes(path);
        EXPECT_EQ(le32(b, 0), ContainerMagic);
        EXPECT_EQ(le32(b, 28), 1u);
        EXPECT_TRUE(std::all_of(b.begin() + 4, b.begin() + 20, [](uint8_t x) { return x == 0; }));
    }

    // Stopping the digest while opening: no digest, reported as an engine error.
    ASSERT_TRUE(writeContainer(folder.path(), path, {{u"a", data}}).ok());
    {
        Recorder recorder;
        recorder.stopAt = 1;
        Opened opened(path, &recorder);
        EXPECT_EQ(opened.result.code(), ErrorCode::NteBadUid);
        EXPECT_EQ(opened.result.category(), CategorySystem);
        EXPECT_EQ(recorder.reports.back().operation, EngineError);
        EXPECT_EQ(recorder.parameter.error.code(), ErrorCode::NteBadUid);
    }

    // Stopping extraction: (1223, 2) after the block that was answered false.
    {
        Recorder recorder;
        Opened opened(path);
        ASSERT_TRUE(opened.result.ok());
        ContainerEntries entries;
        ASSERT_TRUE(opened.container.listEntries(entries).ok());
        setEntriesCallback(entries, &Recorder::callback, &recorder.parameter);
        recorder.stopAt = 2;
        FileHandle target;
        ASSERT_TRUE(target.open(u16(file("t")), FileDisposition::CreateAlways, FileAccess::ReadWrite, FileShare::ReadWrite));
        const ErrorInfo copied = entries[0].copyDataTo(target.handle());
        EXPECT_EQ(copied.code(), ErrorCode::Cancelled);
        EXPECT_EQ(copied.category(), CategorySystem);
        EXPECT_EQ(recorder.doneOf(ExtractingFile), (std::vector<uint64_t> {4096, 8192}));
    }
}

TEST_F(Container, AnEntryNeverDisagreesWithItsHeaderWhenTheSourceChanges)
{
    // The source is resized from inside the first progress report, after the
    // writer has recorded its size.
    struct Case {
        const char* what;
        off_t newSize;
        bool ok;
    };
    const size_t size = 3 * 1048576;
    for (const Case c : {Case {"shrinks", 1048576 + 10, false}, Case {"grows", static_cast<off_t>(size) * 2, true}}) {
        SCOPED_TRACE(c.what);
        const auto sourcePath = file("source");
        writeBytes(sourcePath, patternBytes(size));
        FileHandle source;
        ASSERT_TRUE(source.open(u16(sourcePath), FileDisposition::OpenExisting, FileAccess::ReadWrite, FileShare::ReadWrite));
        static NativeHandle resized;
        static off_t newSize;
        resized = source.handle();
        newSize = c.newSize;
        UserParameter parameter;
        ProgressCallback resize = [](uint32_t, uint64_t, uint64_t, UserParameter*) {
            if (resized != InvalidHandle && ::ftruncate(resized, newSize) == 0)
                resized = InvalidHandle;
            return true;
        };
        const auto path = file("changed.pxa");
        ContainerWriter writer;
        ASSERT_TRUE(writer.attach(openFd(path, FileDisposition::CreateAlways), PlainContainer).ok());
        SourceEntry entry(u"a", source.handle(), DataEntry);
        entry.setCallback(resize);
        entry.setUserParameter(&parameter);
        const ErrorInfo added = writer.addEntry(entry);
        EXPECT_EQ(added.ok(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(added.code(), ErrorCode::HandleEof);
            continue;
        }
        ASSERT_TRUE(writer.close().ok());
        EXPECT_EQ(readBytes(path).size(), 32u + 20 + 4 + size);
        Opened opened(path);
        ASSERT_TRUE(opened.result.ok());
        ContainerEntries entries;
        ASSERT_TRUE(opened.container.listEntries(entries).ok());
        EXPECT_EQ(entries[0].dataSize(), size);
    }
}

TEST_F(Container, WriterRefusesInvalidHandles)
{
    ContainerWriter container;
    EXPECT_EQ(container.attach(InvalidHandle, PlainContainer).code(), ErrorCode::InvalidHandle);
    FileHandle source;
    ASSERT_TRUE(source.open(u16(file("s")), FileDisposition::CreateAlways, FileAccess::ReadWrite, FileShare::ReadWrite));
    // Not attached for writing.
    EXPECT_EQ(container.addEntry(SourceEntry(u"a", source.handle(), DataEntry)).code(), ErrorCode::InvalidData);
    ASSERT_TRUE(container.attach(openFd(file("c.pxa"), FileDisposition::CreateAlways), PlainContainer).ok());
    const ErrorInfo noSource = container.addEntry(SourceEntry(u"a", InvalidHandle, DataEntry));
    EXPECT_EQ(noSource.code(), ErrorCode::InvalidData);
    EXPECT_EQ(noSource.category(), CategorySystem);
    EXPECT_TRUE(container.close().ok());
    EXPECT_EQ(container.contentType(), PlainContainer);
}

TEST(ContainerDigest, MatchesMd5OfTheRestOfTheFile)
{
    TestFolder folder;
    const auto path = folder.path() / "data";
    const Bytes data = patternBytes(2 * 1048576 + 333);
    writeBytes(path, data);
    const NativeHandle fd = openFd(path, FileDisposition::OpenExisting);
    ASSERT_TRUE(seekTo(fd, 1000));
    const auto digest = containerDigest(fd, nullptr, nullptr);
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(*digest, md5(data.data() + 1000, data.size() - 1000));
    ASSERT_TRUE(seekTo(fd, data.size()));
    EXPECT_EQ(containerDigest(fd, nullptr, nullptr), md5(nullptr, 0));
    ::close(fd);
    EXPECT_FALSE(containerDigest(InvalidHandle, nullptr, nullptr).has_value());
}

namespace {

// A raw entry: header fields as given, then the name field and data bytes.
Bytes rawEntry(uint32_t nameLength, uint64_t dataSize, const Bytes& nameField, const Bytes& data,
               uint32_t magic = ContainerMagic)
{
    Bytes b(20);
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<uint8_t>(magic >> (8 * i));
        b[4 + i] = static_cast<uint8_t>(DataEntry >> (8 * i));
        b[8 + i] = static_cast<uint8_t>(nameLength >> (8 * i));
    }
    for (int i = 0; i < 8; ++i)
        b[12 + i] = static_cast<uint8_t>(dataSize >> (8 * i));
    b.insert(b.end(), nameField.begin(), nameField.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A container image with a correct digest over whatever the entries hold.
Bytes rawContainer(uint32_t count, const std::vector<Bytes>& entries)
{
    Bytes b = {0x70, 0x78, 0x61, 0x00};
    b.resize(32);
    b[20] = 1;
    b[24] = 1;
    for (int i = 0; i < 4; ++i)
        b[28 + i] = static_cast<uint8_t>(count >> (8 * i));
    for (const Bytes& e : entries)
        b.insert(b.end(), e.begin(), e.end());
    fixDigest(b);
    return b;
}

} // namespace

TEST_F(Container, DamagedEntryTablesAreRejectedWithoutReadingOutsideThem)
{
    const Bytes nameA = {'a', 0, 0, 0};
    const Bytes data = {'1', '2', '3'};
    struct Case {
        const char* what;
        Bytes image;
        std::vector<std::u16string> names; // empty: listing fails with (11, 2)
    };
    const Case cases[] = {
        {"valid", rawContainer(1, {rawEntry(4, 3, nameA, data)}), {u"a"}},
        {"count larger than the file can hold", rawContainer(1000, {rawEntry(4, 3, nameA, data)}), {}},
        {"count one more than present", rawContainer(2, {rawEntry(4, 3, nameA, data)}), {}},
        {"count 0xFFFFFFFF", rawContainer(0xFFFFFFFFu, {rawEntry(4, 3, nameA, data)}), {}},
        {"truncated entry header", rawContainer(1, {Bytes {0x70, 0x78, 0x61, 0x00, 1, 0}}), {}},
        {"wrong entry magic", rawContainer(1, {rawEntry(4, 3, nameA, data, 0x00617871u)}), {}},
        {"name longer than the file", rawContainer(1, {rawEntry(4000, 3, nameA, data)}), {}},
        {"name length near 4 GiB", rawContainer(1, {rawEntry(0xFFFFFFF0u, 0, nameA, {})}), {}},
        {"odd name length", rawContainer(1, {rawEntry(3, 0, {'a', 0, 'b'}, {})}), {u"a"}},
        {"odd name length, no NUL", rawContainer(1, {rawEntry(3, 0, {'a', 'b', 'c'}, {})}), {u"\x6261"}},
        {"name without NUL", rawContainer(1, {rawEntry(4, 0, {'a', 0, 'b', 0}, {})}), {u"ab"}},
        {"one-byte name field", rawContainer(1, {rawEntry(1, 0, {'a'}, {})}), {u""}},
        {"data past the end, last entry", rawContainer(1, {rawEntry(4, 10000, nameA, data)}), {u"a"}},
        {"data past the end, then another entry",
         rawContainer(2, {rawEntry(4, 10000, nameA, data), rawEntry(4, 3, nameA, data)}), {}},
        {"data size at the 64-bit limit", rawContainer(1, {rawEntry(4, ~0ull, nameA, data)}), {}},
        {"bytes after the last counted entry",
         rawContainer(1, {rawEntry(4, 3, nameA, data), Bytes {'j', 'u', 'n', 'k'}}), {u"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = file("damaged.pxa");
        writeBytes(path, c.image);
        Opened opened(path);
        ASSERT_TRUE(opened.result.ok());
        ContainerEntries entries(1); // what the caller had is dropped on failure
        const ErrorInfo listed = opened.container.listEntries(entries);
        if (c.names.empty()) {
            EXPECT_EQ(listed.code(), ErrorCode::BadFormat);
            EXPECT_EQ(listed.category(), CategorySystem);
            EXPECT_TRUE(entries.empty());
            continue;
        }
        ASSERT_TRUE(listed.ok());
        ASSERT_EQ(entries.size(), c.names.size() + 1);
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(entries[i + 1].name(), c.names[i]);
    }
}

TEST_F(Container, DataReachingPastTheEndFailsWhenCopied)
{
    // 10000 bytes announced, 5000 present: the first whole block is reported,
    // then the copy fails with code 0 (the target may hold the bytes present).
    const auto path = file("short-data.pxa");
    writeBytes(path, rawContainer(1, {rawEntry(0, 10000, {}, patternBytes(5000))}));
    Recorder recorder;
    Opened opened(path);
    ASSERT_TRUE(opened.result.ok());
    ContainerEntries entries;
    ASSERT_TRUE(opened.container.listEntries(entries).ok());
    setEntriesCallback(entries, &Recorder::callback, &recorder.parameter);
    const auto out = file("out");
    FileHandle target;
    ASSERT_TRUE(target.open(u16(out), FileDisposition::CreateAlways, FileAccess::ReadWrite, FileShare::ReadWrite));
    const ErrorInfo copied = entries[0].copyDataTo(target.handle());
    EXPECT_EQ(copied.code(), 0u);
    EXPECT_EQ(copied.category(), CategorySystem);
    EXPECT_EQ(recorder.doneOf(ExtractingFile), (std::vector<uint64_t> {4096}));
    target.close();
    const size_t copiedBytes = readBytes(out).size();
    EXPECT_GE(copiedBytes, 4096u);
    EXPECT_LE(copiedBytes, 5000u);
}

namespace {

// Limits the size of any file this process writes; writes past it fail with
// EFBIG instead of raising SIGXFSZ. Restored on destruction.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

TEST_F(Container, FailedWritesAreReportedAfterTheBlocksThatMadeIt)
{
    const size_t size = 3 * 1048576;
    const Bytes data = patternBytes(size);
    const auto sourcePath = file("source");
    writeBytes(sourcePath, data);
    const auto packed = file("packed.pxa");
    ASSERT_TRUE(writeContainer(folder.path(), packed, {{u"a", data}}).ok());

    // The container may grow to 1 MiB + 100 bytes: the first 1 MiB of data
    // (starting at offset 56) fits, the next block does not.
    FileSizeLimit limit(1048576 + 100);
    {
        Recorder recorder;
        FileHandle source;
        ASSERT_TRUE(source.open(u16(sourcePath), FileDisposition::OpenExisting, FileAccess::Read, FileShare::ReadWrite));
        ContainerWriter writer;
        ASSERT_TRUE(writer.attach(openFd(file("full.pxa"), FileDisposition::CreateAlways), PlainContainer).ok());
        SourceEntry entry(u"a", source.handle(), DataEntry);
        entry.setCallback(&Recorder::callback);
        entry.setUserParameter(&recorder.parameter);
        const ErrorInfo added = writer.addEntry(entry);
        EXPECT_EQ(added.code(), ErrorCode::FileTooLarge);
        EXPECT_EQ(added.category(), CategorySystem);
        EXPECT_EQ(writer.entryCount(), 0u);
        const std::vector<uint64_t> done = recorder.doneOf(WritingFile);
        ASSERT_EQ(done.size(), 256u);
        EXPECT_EQ(done.back(), 1048576u);
    }
    {
        Recorder recorder;
        Opened opened(packed);
        ASSERT_TRUE(opened.result.ok());
        ContainerEntries entries;
        ASSERT_TRUE(opened.container.listEntries(entries).ok());
        setEntriesCallback(entries, &Recorder::callback, &recorder.parameter);
        FileHandle target;
        ASSERT_TRUE(target.open(u16(file("out")), FileDisposition::CreateAlways, FileAccess::ReadWrite, FileShare::ReadWrite));
        const ErrorInfo copied = entries[0].copyDataTo(target.handle());
        EXPECT_EQ(copied.code(), 0u);
        EXPECT_EQ(copied.category(), CategorySystem);
        // 1 MiB + 100 bytes reached the target: reports for the 256 whole blocks.
        EXPECT_EQ(recorder.doneOf(ExtractingFile).size(), 256u);
    }
}
