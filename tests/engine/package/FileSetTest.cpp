#include "package/FileSet.h"
#include "package/StoredName.h"

#include <gtest/gtest.h>

#include <vector>

using namespace PxaUtils;

namespace {

std::vector<std::u16string> paths(const FileSet& set)
{
    return std::vector<std::u16string>(set.begin(), set.end());
}

} // namespace

TEST(FileSet, OrdersByCodeUnitExactly)
{
    FileSet set;
    for (const char16_t* p : {u"/a/c.txt", u"/a b/c.txt", u"/a.txt", u"/B.txt", u"/a", u"/b.txt", u"/\u00e9.txt",
                              u"/\U0001F600.txt", u"/\uFF21.txt"})
        EXPECT_TRUE(set.insert(p));
    // Space (0x20) and '.' (0x2E) sort before '/' (0x2F); upper case before lower
    // case; a proper prefix before its extensions; a surrogate pair (0xD83D)
    // before U+FF21, unlike code-point order.
    EXPECT_EQ(paths(set), (std::vector<std::u16string> {u"/B.txt", u"/a", u"/a b/c.txt", u"/a.txt", u"/a/c.txt",
                                                         u"/b.txt", u"/\u00e9.txt", u"/\U0001F600.txt",
                                                         u"/\uFF21.txt"}));
}

TEST(FileSet, InsertEraseAssign)
{
    FileSet set;
    EXPECT_TRUE(set.insert(u"/x/a.txt"));
    EXPECT_TRUE(set.insert(u"/X/a.txt")); // case differs: another element
    EXPECT_FALSE(set.insert(u"/x/a.txt"));
    EXPECT_TRUE(set.insert(u"/x/./a.txt")); // no normalisation
    EXPECT_EQ(set.count(), 3u);

    // Removing the run of paths under a folder.
    set.insert(u"/x/b/c.txt");
    set.insert(u"/y.txt");
    const std::u16string folder = u"/x/";
    auto last = set.lowerBound(folder);
    while (last != set.end() && last->compare(0, folder.size(), folder) == 0)
        ++last;
    set.erase(set.lowerBound(folder), last);
    EXPECT_EQ(paths(set), (std::vector<std::u16string> {u"/X/a.txt", u"/y.txt"}));
    EXPECT_EQ(set.erase(u"/y.txt"), 1u);
    EXPECT_EQ(set.erase(u"/y.txt"), 0u);

    FileSet other;
    other.insert(u"/other");
    other.assign(set);
    EXPECT_EQ(other, set);
    other.assign(other);
    EXPECT_EQ(paths(other), (std::vector<std::u16string> {u"/X/a.txt"}));
    other.clear();
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(set.count(), 1u);
}

TEST(StoredName, PathModes)
{
    struct Case {
        const char16_t* path;
        uint32_t mode;
        const char16_t* stored;
    };
    const Case cases[] = {
        {u"/home/ann/report.doc", PathModeDropFirst, u"home\\ann\\report.doc"},
        {u"/home/ann/report.doc", PathModeFileName, u"report.doc"},
        {u"/home/ann/report.doc", 0, u"\\home\\ann\\report.doc"},
        {u"/home/ann/report.doc", PathModeDropFirst | PathModeFileName, u"home\\ann\\report.doc"},
        {u"/home/ann/report.doc", 4, u"\\home\\ann\\report.doc"}, // other bits are not examined
        {u"/home/ann/report.doc", 7, u"home\\ann\\report.doc"},
        {u"report.doc", PathModeDropFirst, u"report.doc"},
        {u"report.doc", PathModeFileName, u"report.doc"},
        {u"report.doc", 0, u"report.doc"},
        {u"docs/a.txt", PathModeDropFirst, u"a.txt"}, // a relative path loses its first folder
        {u"/a.txt", PathModeDropFirst, u"a.txt"},
        {u"/a.txt", PathModeFileName, u"a.txt"},
        {u"/tmp/PXAab12cd.tmp", PathModeFileName, u"PXAab12cd.tmp"},
        {u"/x//y.txt", PathModeDropFirst, u"x\\\\y.txt"}, // no normalisation
        {u"", PathModeDropFirst, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode));
        EXPECT_EQ(storedName(c.path, c.mode), c.stored);
    }
}
