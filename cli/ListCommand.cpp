#include "ListCommand.h"

#include "PathRules.h"
#include "ProgressReporter.h"
#include "UserData.h"

#include "core/FileHandle.h"
#include "core/SystemError.h"
#include "core/Utf.h"
#include "package/ContainerEntry.h"
#include "package/ContainerHeader.h"
#include "package/PackageContainer.h"
#include "package/PackageEngine.h"

#include <cinttypes>
#include <cstdio>
#include <unistd.h>

namespace PxaCli {

using namespace PxaUtils;

std::string ListCommand::name() const { return "list"; }
std::string ListCommand::summary() const { return "show the files a package holds, without extracting them"; }
std::string ListCommand::synopsis() const { return "PACKAGE"; }
std::string ListCommand::description() const
{
    return "Opens the package PACKAGE with your own key and prints one line per stored file: its\n"
           "size in bytes and the name it is stored under (folders separated by backslashes), in\n"
           "the order of the package. Nothing is extracted; the decrypted container exists only\n"
           "as a temporary file while the command runs.";
}
std::vector<OptionSpec> ListCommand::options() const { return {}; }
size_t ListCommand::minPositionals() const { return 1; }
size_t ListCommand::maxPositionals() const { return 1; }

namespace {

// Removes the decrypted inner container whatever happens.
struct TemporaryFile {
    std::u16string path;
    ~TemporaryFile()
    {
        if (!path.empty())
            ::unlink(toUtf8(path).c_str());
    }
};

} // namespace

int ListCommand::execute(const Arguments& args, Console& console)
{
    const std::string package = absolutePath(args.positionals()[0]);
    if (!fileExists(fromUtf8(package)))
        return console.fail("cannot find the package '" + printable(args.positionals()[0]) + "'");

    UserData data;
    if (const int status = data.open(console, UserData::Need::Identity); status != ExitSuccess)
        return status;

    PackageEngine engine(*data.owner());
    ProgressReporter progress(console);
    engine.setCallback(progress.callback());
    engine.setUserParameter(progress.userParameter());
    auto failure = [&](const ErrorInfo& result) {
        progress.finish();
        if (progress.interrupted())
            return console.fail("interrupted");
        return console.fail(engineErrorMessage(progress.hadError() ? progress.error() : result, progress.hadError() ? progress.errorName() : std::u16string()));
    };

    // The package is only read.
    FileHandle file;
    if (!file.open(fromUtf8(package), FileDisposition::OpenExisting, FileAccess::Read, FileShare::Read))
        return console.fail("cannot open the package '" + printable(package) + "': " + printable(systemMessage(lastSystemError())));

    PackageContainer container;
    container.setCallback(progress.callback(), progress.userParameter());
    ErrorInfo result = container.openForReading(file.release());
    if (!result.ok())
        return failure(result);

    TemporaryFile inner;
    if (container.contentType() & EncryptedPackage) {
        result = engine.decryptStage(container, inner.path);
        if (!result.ok())
            return failure(result);
        if (inner.path.empty())
            return failure(ErrorInfo(ErrorCode::BadFormat, CategorySystem));
        container.close();
        FileHandle decrypted;
        if (!decrypted.open(inner.path, FileDisposition::OpenExisting, FileAccess::Read, FileShare::Read))
            return failure(ErrorInfo(lastSystemError(), CategorySystem));
        container.setCallback(progress.callback(), progress.userParameter());
        result = container.openForReading(decrypted.release());
        if (!result.ok())
            return failure(result);
    }

    ContainerEntries entries;
    result = container.listEntries(entries);
    progress.finish();
    if (!result.ok())
        return failure(result);
    for (const ContainerEntry& entry : entries) {
        char size[32];
        std::snprintf(size, sizeof size, "%12" PRIu64, entry.dataSize());
        console.out() << size << "  " << printable(entry.name()) << '\n';
    }
    container.close();
    return ExitSuccess;
}

} // namespace PxaCli
