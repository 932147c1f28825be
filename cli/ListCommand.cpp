#include "ListCommand.h"

#include "BackupMessages.h"
#include "JsonOutput.h"
#include "PackageStreams.h"
#include "ProgressReporter.h"
#include "SignalStop.h"
#include "SystemReason.h"
#include "UserData.h"

#include "core/NativePath.h"
#include "core/SystemError.h"
#include "core/Utf.h"
#include "package/PackageEngine.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace PxaCli {

using namespace PxaUtils;

std::string ListCommand::name() const { return "list"; }
std::string ListCommand::summary() const { return "show the files a package holds, without extracting them"; }
std::string ListCommand::synopsis() const { return "[--json] PACKAGE"; }
std::string ListCommand::description() const
{
    return "Opens the package PACKAGE with your own key and prints one line per stored file: its\n"
           "size in bytes and the name it is stored under (folders separated by \"/\"), in the\n"
           "order of the package. PACKAGE \"-\" reads the package from the standard input.\n"
           "Nothing is extracted and nothing decrypted is written anywhere: the package is\n"
           "decrypted in memory as it is read. It is checked as decrypt checks it, and the list\n"
           "is printed only once the whole package has been verified; who signed it is printed\n"
           "on the standard error as decrypt prints it. A package that decrypt would refuse is\n"
           "refused here with the same message. With --json one JSON document (see\n"
           "parcelix-cli(1)).";
}
std::vector<OptionSpec> ListCommand::options() const { return { jsonOption() }; }
size_t ListCommand::minPositionals() const { return 1; }
size_t ListCommand::maxPositionals() const { return 1; }

int ListCommand::execute(const Arguments& args, Console& console)
{
    const SignalStop stop;
    PackageSource package;
    if (!package.open(args.positionals()[0], console))
        return ExitFailure;

    UserData data;
    if (const int status = data.open(console, UserData::Need::Identity); status != ExitSuccess)
        return status;

    // The engine names the user's own certificate, which opens the envelope.
    PackageEngine engine(*data.owner());
    engine.setPackagePath(fromUtf8(package.path()));
    ProgressReporter progress(console);
    engine.setCallback(progress.callback());
    engine.setUserParameter(progress.userParameter());
    const SignalStop::Target stopTarget(engine);
    std::vector<ListedEntry> entries;
    const ErrorInfo result = engine.listPackage(entries);
    progress.finish();
    if (progress.interrupted())
        return console.fail(std::string("stopped by ") + SignalStop::requestedName());
    if (progress.hadError())
        return console.fail(engineErrorMessage(progress.error(), progress.errorName()), keyRestoreHint(progress.error()));
    if (result.code() == ErrorCode::FileInvalid)
        return console.fail("cannot read the package " + package.shown());
    if (!result.ok())
        return console.fail("cannot list the package " + package.shown() + ": " + packageFailureReason(result));

    const bool encrypted = engine.packageEncrypted();
    if (args.has("json")) {
        Json files = Json::array();
        for (const ListedEntry& entry : entries) {
            std::u16string name = entry.name;
            std::replace(name.begin(), name.end(), u'\\', u'/');
            files.push_back({ { "name", toUtf8(name) }, { "size", entry.size } });
        }
        return printJson(console, {
            { "files", files },
            { "encrypted", encrypted },
            { "signature", encrypted ? signatureJson(engine.signatureOutcome()) : Json() },
        });
    }
    if (!encrypted)
        console.warn("the package was not encrypted: anyone who had it could read its files");
    else
        console.signature(engine.signatureOutcome());
    for (const ListedEntry& entry : entries) {
        char size[32];
        std::snprintf(size, sizeof size, "%12" PRIu64, entry.size);
        // Folders as "/", as every other message shows them, and each name
        // as the Linux name it is extracted as (a ':' as ':', not its stand-in).
        std::u16string name = entry.name;
        std::replace(name.begin(), name.end(), u'\\', u'/');
        console.out() << size << "  " << printable(nativeFromPath(name)) << '\n';
    }
    return ExitSuccess;
}

} // namespace PxaCli
