#include "contacts/XmlConfig.h"
#include "contacts/XmlDocumentIo.h"
#include "core/Utf.h"

#include "engine/support/TestFolder.h"
#include "engine/support/XmlConfigTestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace PxaUtils;
using StoreFiles::readAll;
using StoreFiles::writeAll;
namespace fs = std::filesystem;

namespace {

std::string nested(size_t depth)
{
    std::string text;
    for (size_t i = 0; i < depth; ++i)
        text += "<a>";
    for (size_t i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// Whatever sits where a settings file or the contact list belongs, the read
// ends at once with the reason: nothing waits on a FIFO, follows a link, or
// spends time and memory on a file no version of the program writes.
TEST(XmlDocumentIo, ReadsOnlyBoundedRegularFiles)
{
    TestFolder folder;
    const fs::path good = folder.path() / "good.xml";
    writeAll(good, "<Recipients><Recipient Name=\"Ann\"/></Recipients>");
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::u16string reason;
    } cases[] = {
        { "FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, u"not a regular file" },
        { "symbolic link", [&](const fs::path& p) { fs::create_symlink(good, p); }, u"a symbolic link is in its place" },
        { "folder", [](const fs::path& p) { fs::create_directory(p); }, u"it is a folder" },
        { "too large", [](const fs::path& p) { writeAll(p, "<a>" + std::string(MaxXmlFileSize, ' ') + "</a>"); },
            u"larger than 8 MiB" },
        { "33 levels", [](const fs::path& p) { writeAll(p, nested(33)); }, u"nested deeper than 32 levels" },
        { "80,000 levels", [](const fs::path& p) { writeAll(p, nested(80000)); }, u"nested deeper than 32 levels" },
        { "missing", [](const fs::path&) {}, u"there is no such file or folder" },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = folder.path() / ("case" + std::to_string(++n) + ".xml");
        c.make(path);
        pugi::xml_document document;
        const ErrorInfo result = loadXmlDocument(path.u16string(), document);
        // A failure, not a success that carries a reason.
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.text(), c.reason);
        EXPECT_FALSE(document.first_child());

        // The settings still load as an empty configuration, never written.
        XmlConfig config;
        const ErrorInfo loaded = config.load(path.u16string());
        EXPECT_TRUE(loaded.ok());
        EXPECT_FALSE(config.hasRoot());
        EXPECT_FALSE(config.setString(ConfigKey::OwnerName, u"Ann"));
    }

    const fs::path deepest = folder.path() / "32.xml";
    writeAll(deepest, nested(32));
    pugi::xml_document document;
    const ErrorInfo result = loadXmlDocument(deepest.u16string(), document);
    EXPECT_TRUE(result.ok()) << toUtf8(result.text());
}

} // namespace
