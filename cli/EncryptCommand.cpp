#include "EncryptCommand.h"

#include "PathRules.h"
#include "ProgressReporter.h"
#include "UserData.h"

#include "core/NativePath.h"
#include "core/Utf.h"
#include "package/FileSet.h"
#include "package/PackageEngine.h"

namespace PxaCli {

using namespace PxaUtils;

std::string EncryptCommand::name() const { return "encrypt"; }
std::string EncryptCommand::summary() const { return "pack files and folders into a package for recipients"; }
std::string EncryptCommand::synopsis() const { return "-o OUT [-r NAME]... [--self] PATH..."; }
std::string EncryptCommand::description() const
{
    return "Packs the files and folders PATH into the encrypted package OUT, which only the named\n"
           "recipients (and you, with --self) can open. Folders are packed with everything below\n"
           "them, hidden files included; each file is stored under its absolute path without the\n"
           "first folder. \".pxa\" is appended to OUT unless its suffix already is \"pxa\" in any\n"
           "letter case. An existing OUT is replaced only once the new package is complete.\n"
           "Inside folders, what is not a regular file (pipes, sockets, broken links) is left out\n"
           "with a warning. The first error (a file that cannot be read, say) stops the work, and\n"
           "no package is written; so does Ctrl-C.";
}
std::vector<OptionSpec> EncryptCommand::options() const
{
    return {
        { "output", 'o', "OUT", false, "the package to write" },
        { "recipient", 'r', "NAME", true, "a contact who may open the package (repeatable)" },
        { "self", 0, "", false, "add yourself to the recipients" },
    };
}
size_t EncryptCommand::minPositionals() const { return 1; }
size_t EncryptCommand::maxPositionals() const { return static_cast<size_t>(-1); }

int EncryptCommand::execute(const Arguments& args, Console& console)
{
    if (!args.has("output") || args.value("output").empty())
        return usageError(console, "no package named: give -o OUT");
    const std::vector<std::string> names = args.values("recipient");
    const bool self = args.has("self");
    if (names.empty() && !self)
        return usageError(console,
            "The list of Recipients is empty. Choose who you want to encrypt files for by adding their contacts to Recipients list");

    UserData data;
    if (const int status = data.open(console, UserData::Need::Contacts); status != ExitSuccess)
        return status;

    // Recipients in the order given, each once; the user's own record last
    // unless it is already among them.
    std::vector<const ContactRecord*> recipients;
    auto addRecipient = [&](const ContactRecord* record) {
        for (const ContactRecord* present : recipients)
            if (present == record)
                return;
        recipients.push_back(record);
    };
    for (const std::string& name : names) {
        const ContactRecord* record = data.find(fromUtf8(name));
        if (!record)
            return console.fail("no contact is named '" + printable(name) + "'",
                "'" + std::string(ProgramName) + " contacts' lists the names");
        addRecipient(record);
    }
    const ContactRecord* owner = data.owner();
    if (self) {
        if (!owner)
            return console.fail("--self needs your own contact, which is not known", initHint());
        addRecipient(owner);
    }

    FileSet files;
    for (const std::string& path : args.positionals())
        if (!collectFiles(path, files, console))
            return ExitFailure;
    if (files.empty())
        return console.fail("there is no file to pack: the folders given are empty");

    const std::string packagePath = absolutePath(packagePathFor(args.value("output")));
    if (files.contains(pathFromNative(packagePath)))
        return console.fail("the package '" + printable(packagePath) + "' cannot be packed into itself");

    const ContactRecord noOwner;
    PackageEngine engine(owner ? *owner : noOwner);
    engine.setPathMode(2);
    engine.setFiles(files);
    engine.setRecipients(recipients);
    engine.setPackagePath(fromUtf8(packagePath));
    ProgressReporter progress(console);
    engine.setCallback(progress.callback());
    engine.setUserParameter(progress.userParameter());

    const ErrorInfo result = engine.createPackage();
    progress.finish();
    if (progress.interrupted())
        return console.fail("interrupted; no package was written");
    if (progress.hadError())
        return console.fail(engineErrorMessage(progress.error(), progress.errorName()));
    if (!result.ok())
        return console.fail("The process of Encryption has been completed Unsuccessfully. ("
            + engineErrorMessage(result, std::u16string()) + ")");
    console.out() << "The process of Encryption has been completed Successfully. (" << printable(packagePath) << ")\n";
    return ExitSuccess;
}

} // namespace PxaCli
