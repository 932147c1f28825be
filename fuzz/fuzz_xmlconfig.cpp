// Settings file contents -> XmlConfig::load, the typed reads, and a save that
// must always read back: a value the store writes has to survive a reload.
#include "FuzzInput.h"
#include "contacts/XmlConfig.h"
#include "core/Utf.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace PxaUtils;

namespace {

std::string scratch;

void removeScratch()
{
    ::unlink(scratch.c_str());
}

// A file of the run's own, removed when the run ends.
std::string scratchPath()
{
    const char* tmp = std::getenv("TMPDIR");
    scratch = std::string(tmp && *tmp ? tmp : "/tmp") + "/pxa-fuzz-xmlconfig-" + std::to_string(::getpid()) + ".xml";
    std::atexit(removeScratch);
    return scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = scratchPath();
    if (!FuzzInput::writeFile(path, data, size))
        return 0;

    XmlConfig config;
    const ErrorInfo loaded = config.load(fromUtf8(path));
    (void)loaded.text();
    for (const char16_t* key : { ConfigKey::DoNotMinimizeToTray, ConfigKey::StartOnLogin, ConfigKey::OwnerName, u"Count" }) {
        (void)config.getBool(key);
        (void)config.getInt(key);
        (void)config.getString(key);
    }
    if (!config.hasRoot())
        return 0;

    // Store the input's own text as a value; whatever it holds, the saved file
    // must parse again and give the same text back. (A text of white space
    // alone reads back empty, and carriage returns as line feeds: the parser's
    // default rules for element text.)
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    const std::u16string value = fromUtf8(text);
    if (!config.setString(ConfigKey::OwnerName, value))
        abort();
    const std::u16string inMemory = config.getString(ConfigKey::OwnerName);
    XmlConfig reread;
    const ErrorInfo again = reread.load(fromUtf8(path));
    if (again.code() != 0 || !reread.hasRoot())
        abort();
    const bool comparable = inMemory.find(u'\r') == std::u16string::npos
        && inMemory.find_first_not_of(u" \t\n") != std::u16string::npos;
    if (comparable && reread.getString(ConfigKey::OwnerName) != inMemory)
        abort();
    return 0;
}
