#include "DecryptCommand.h"

#include "PathRules.h"
#include "ProgressReporter.h"
#include "UserData.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "package/PackageEngine.h"

#include <sys/stat.h>

namespace PxaCli {

using namespace PxaUtils;

std::string DecryptCommand::name() const { return "decrypt"; }
std::string DecryptCommand::summary() const { return "open a package and extract its files into a folder"; }
std::string DecryptCommand::synopsis() const { return "PACKAGE -d FOLDER"; }
std::string DecryptCommand::description() const
{
    return "Opens the package PACKAGE with your own key and extracts every file under the existing\n"
           "folder FOLDER, with the folders it was packed with. Existing files of the same name are\n"
           "replaced, each only once its new content is complete. Names that would lead outside\n"
           "FOLDER are refused.";
}
std::vector<OptionSpec> DecryptCommand::options() const
{
    return { { "destination", 'd', "FOLDER", false, "the existing folder to extract into" } };
}
size_t DecryptCommand::minPositionals() const { return 1; }
size_t DecryptCommand::maxPositionals() const { return 1; }

int DecryptCommand::execute(const Arguments& args, Console& console)
{
    if (!args.has("destination") || args.value("destination").empty())
        return usageError(console, "no destination folder: give -d FOLDER");
    const std::string package = absolutePath(args.positionals()[0]);
    const std::string folder = absolutePath(args.value("destination"));

    if (!fileExists(fromUtf8(package)))
        return console.fail("cannot find the package '" + printable(args.positionals()[0]) + "'");
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return console.fail("'" + printable(args.value("destination")) + "' is not a folder", "create it first");

    UserData data;
    if (const int status = data.open(console, UserData::Need::Identity); status != ExitSuccess)
        return status;

    PackageEngine engine(*data.owner());
    engine.setPathMode(2);
    engine.setPackagePath(fromUtf8(package));
    engine.setDestinationFolder(fromUtf8(folder));
    ProgressReporter progress(console);
    engine.setCallback(progress.callback());
    engine.setUserParameter(progress.userParameter());

    const ErrorInfo result = engine.openPackage();
    progress.finish();
    if (progress.interrupted())
        return console.fail("interrupted; files extracted so far stay in '" + printable(folder) + "'");
    if (progress.hadError())
        return console.fail(engineErrorMessage(progress.error(), progress.errorName()));
    if (result.code() == ErrorCode::FileInvalid)
        return console.fail("cannot open the package '" + printable(package) + "'");
    if (!result.ok())
        return console.fail("The process of Decryption has been completed Unsuccessfully. ("
            + engineErrorMessage(result, std::u16string()) + ")");
    console.out() << "The process of Decryption has been completed Successfully. (" << printable(folder) << ")\n";
    return ExitSuccess;
}

} // namespace PxaCli
