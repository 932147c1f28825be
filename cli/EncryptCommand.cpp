#include "EncryptCommand.h"

#include "PackageStreams.h"
#include "PathRules.h"
#include "ProgressReporter.h"
#include "RecipientOptions.h"
#include "SignalStop.h"
#include "SystemReason.h"
#include "UserData.h"

#include "contacts/XmlConfig.h"
#include "core/NativePath.h"
#include "core/SystemError.h"
#include "core/TemporaryFile.h"
#include "core/Utf.h"
#include "package/PackageEngine.h"
#include "package/StoredName.h"

#include <cerrno>
#include <sys/stat.h>
#include <unordered_set>
#include <unistd.h>

namespace PxaCli {

using namespace PxaUtils;

std::string EncryptCommand::name() const { return "encrypt"; }
std::string EncryptCommand::summary() const { return "pack files and folders into a package for recipients"; }
std::string EncryptCommand::synopsis() const
{
    return "-o OUT [-r NAME]... [-R FILE]... [--recipient-cert FILE]... [--allow-weak-keys] [--self|--no-self] [--no-sign] "
           "[-C DIR] PATH...";
}
std::string EncryptCommand::description() const
{
    return "Packs the files and folders PATH into the encrypted package OUT, which only the named\n"
           "recipients (and you, with --self) can open. With OUT \"-\" the package goes to the\n"
           "standard output. \".pxa\" is appended to any other OUT unless its suffix already is\n"
           "\"pxa\" in any letter case; an existing OUT is replaced only once the new package is\n"
           "complete.\n"
           "-r names a recipient by contact name, by the SHA-256 fingerprint of its certificate\n"
           "(as 'contacts' prints it; any case, ':' and blanks ignored; 16 or more of its first\n"
           "digits are enough when they match one contact) or by its e-mail address, tried in\n"
           "that order; a name that matches several contacts is refused with the list. -R FILE\n"
           "reads such names one per line ('#' starts a comment line; - is the standard input).\n"
           "--recipient-cert FILE encrypts for a certificate file (DER, PEM or a key file)\n"
           "without making it a contact. A recipient whose key has fewer than 1024 bits is\n"
           "refused, one of 1024 to 2047 bits needs --allow-weak-keys; an expired certificate\n"
           "is warned about.\n"
           "Folders are packed with everything below them, hidden files included. Each file is\n"
           "stored under the name it was given by, as tar stores it: 'report.pdf' as report.pdf,\n"
           "'docs' as docs/..., an absolute path without its leading '/', and without anything\n"
           "up to a '..' ('../x' as x). -C DIR takes the PATHs after it from DIR (each -C from\n"
           "the one before), so 'encrypt -o p -C /srv/www site' stores site/... . Two files that\n"
           "would be stored under the same name are refused.\n"
           "When the setting \"AutomaticallyAddToRecipients\" is on (Parcelix's option\n"
           "\"Automatically encrypt files for myself.\"), you are added as with --self; --no-self\n"
           "leaves you out.\n"
           "The package is signed with your own key, so that its recipients can tell that it\n"
           "comes from you and was not changed since, unless --no-sign is given or the setting\n"
           "\"SignPackages\" (Parcelix's option \"Sign packages that I create.\") is off. When\n"
           "your key is not at hand (the keyring is locked), the package is made unsigned with a\n"
           "warning.\n"
           "Files to pack are never read from the standard input. Inside folders, what is not a\n"
           "regular file (pipes, sockets, broken links) is left out with a warning. A folder or\n"
           "file that cannot be read stops the work and no package is written, unless\n"
           "--ignore-failed-read is given, which leaves it out with a warning. Ctrl-C and the\n"
           "signals TERM, HUP and QUIT stop the work too, leaving nothing behind.";
}
std::vector<OptionSpec> EncryptCommand::options() const
{
    std::vector<OptionSpec> specs = {
        { "output", 'o', "OUT", false, "the package to write, or - for the standard output" },
    };
    for (OptionSpec& spec : recipientOptions())
        specs.push_back(std::move(spec));
    const std::vector<OptionSpec> rest = {
        { "self", 0, "", false, "add yourself to the recipients" },
        { "no-self", 0, "", false, "do not add yourself, whatever the setting says" },
        { "no-sign", 0, "", false, "do not sign the package, whatever the setting says" },
        { "directory", 'C', "DIR", true, "take the PATHs that follow from DIR" },
        { "ignore-failed-read", 0, "", false, "leave out folders and files that cannot be read" },
    };
    specs.insert(specs.end(), rest.begin(), rest.end());
    return specs;
}
size_t EncryptCommand::minPositionals() const { return 1; }
size_t EncryptCommand::maxPositionals() const { return static_cast<size_t>(-1); }

namespace {

// The message for a failed creation, naming what failed where it is known.
std::string creationFailure(const ErrorInfo& result, const ProgressReporter& progress, const std::string& packageShown,
    const PackageEngine& engine)
{
    // The engine names the file it failed on: the package it writes, or a
    // file it could not read to its end.
    const std::u16string& failedPath = engine.failedPath();
    if (!failedPath.empty())
        return (failedPath == engine.packagePath() ? "cannot write " : "cannot read ")
            + printable(nativeFromPath(failedPath)) + ": " + reasonOfFile(result);
    if (progress.hadError()) {
        const ErrorInfo& error = progress.error();
        if (!progress.errorName().empty() && error.category() == CategorySystem)
            return "cannot read " + printable(progress.errorName()) + ": " + reasonFromResult(error);
        return engineErrorMessage(error, progress.errorName());
    }
    const uint32_t code = result.code();
    if (code == ErrorCode::InvalidData && progress.lastOperation() != WritingFile)
        return "there is no file to pack: none of them could be read";
    if (code == ErrorCode::CannotMake)
        return "cannot encrypt the package (the key envelope or the encryption failed; is the temporary folder '"
            + printable(temporaryFolderPath()) + "' full?)";
    return "cannot write " + packageShown + ": " + reasonFromResult(result);
}

} // namespace

int EncryptCommand::execute(const Arguments& args, Console& console)
{
    const SignalStop stop;
    const std::string output = args.value("output");
    if (!args.has("output") || output.empty())
        return usageError(console, "no package named: give -o OUT");
    if (args.has("self") && args.has("no-self"))
        return usageError(console, "--self and --no-self contradict each other");
    for (const std::string& path : args.positionals())
        if (path == "-")
            return usageError(console, "files to pack are never read from the standard input ('-')");
    const bool toStandardOutput = output == "-";
    if (toStandardOutput && ::isatty(STDOUT_FILENO) == 1)
        return usageError(console, "the standard output is a terminal: redirect it, or give -o FILE");

    UserData data;
    if (const int status = data.open(console, UserData::Need::Nothing); status != ExitSuccess)
        return status;
    const bool recipientsNamed = args.has("recipient") || args.has("recipients-file") || args.has("recipient-cert");
    const bool selfBySetting = !args.has("self") && !args.has("no-self") && data.exists()
        && data.config().getBool(ConfigKey::AutomaticallyAddToRecipients);
    const bool self = args.has("self") || selfBySetting;
    if (!recipientsNamed && !self)
        return usageError(console,
            "The list of Recipients is empty. Choose who you want to encrypt files for by adding their contacts to Recipients list");
    if (!data.exists())
        return console.fail("there is no identity and no contact yet", initHint());

    // Recipients in the order given, each once; the user's own record last
    // unless it is already among them.
    RecipientOptions chosen;
    if (int status = ExitSuccess; !chosen.collect(args, data, console, status))
        return status;
    const ContactRecord* owner = data.owner();
    if (self && owner)
        chosen.add(owner);
    else if (self && !selfBySetting)
        return console.fail("--self needs your own contact, which is not known", initHint());
    else if (self)
        console.warn("your own contact is not known, so you are not added to the recipients");
    const std::vector<const ContactRecord*>& recipients = chosen.recipients();
    if (recipients.empty())
        return usageError(console,
            "The list of Recipients is empty. Choose who you want to encrypt files for by adding their contacts to Recipients list");
    if (!checkRecipientKeys(recipients, args.has("allow-weak-keys"), console))
        return ExitFailure;

    // The files, each -C taken from the folder before it.
    PackedFiles packed;
    std::string base = absolutePath(".");
    for (const Arguments::Item& item : args.sequence()) {
        if (item.option == "directory") {
            base = absolutePathFrom(base, item.value);
            struct stat st {};
            const int err = ::stat(base.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
            if (err != 0)
                return console.fail("cannot use the folder '" + printable(item.value) + "' of -C: " + reasonFromErrno(err));
        } else if (item.option.empty()) {
            bool stripped = false;
            const std::string stored = storedPathOf(item.value, stripped);
            if (stripped)
                console.warn("'" + printable(item.value) + "' is stored as '" + printable(stored.empty() ? "." : stored)
                    + "' (without what leads up to '..')");
            if (!collectFiles(item.value, base, args.has("ignore-failed-read"), packed, console)) {
                if (SignalStop::requested() != 0)
                    return console.fail(std::string("stopped by ") + SignalStop::requestedName());
                return ExitFailure;
            }
        }
    }
    if (packed.files.empty())
        return console.fail("there is no file to pack: the folders given are empty");
    // Only the collection needs them.
    std::unordered_set<size_t>().swap(packed.storedHashes);

    std::string packagePath;
    std::string packageShown = "the standard output";
    int spool = -1;
    if (toStandardOutput) {
        // The package's digest sits in its header and is known only at the
        // end, so the package is made in an unnamed file and copied out.
        spool = openUnnamedTemporary();
        if (spool < 0) {
            const int err = errno;
            return console.fail("cannot make a temporary file in '" + printable(temporaryFolderPath()) + "': " + reasonFromErrno(err));
        }
        console.setOutCarriesData(true);
    } else {
        packagePath = absolutePath(packagePathFor(output));
        packageShown = printable(packagePath);
        if (packed.files.contains(pathFromNative(packagePath)))
            return console.fail("the package '" + packageShown + "' cannot be packed into itself");
    }
    struct SpoolClose {
        int fd;
        ~SpoolClose()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } spoolClose { spool };

    const ContactRecord noOwner;
    PackageEngine engine(owner ? *owner : noOwner);
    engine.setPathMode(PxaUtils::PathModeDropFirst);
    // Handed over, not copied: with many files each copy is tens of megabytes.
    engine.setFiles(std::move(packed.files));
    engine.setStoredPaths(std::move(packed.storedPaths));
    engine.setRecipients(recipients);
    engine.setPackagePath(fromUtf8(packagePath));
    engine.setPackageOutput(spool);
    engine.setSigning(!args.has("no-sign") && data.config().signPackages());
    ProgressReporter progress(console);
    progress.setSkipUnreadable(args.has("ignore-failed-read"));
    engine.setCallback(progress.callback());
    engine.setUserParameter(progress.userParameter());

    const SignalStop::Target stopTarget(engine);
    const ErrorInfo result = engine.createPackage();
    progress.finish();
    // The engine's result tells what happened: a signal that came after the
    // package got its name changes nothing of the message (main then dies by it).
    if (!result.ok() && progress.interrupted())
        return console.fail(std::string("stopped by ") + SignalStop::requestedName() + "; no package was written");
    if (!result.ok() || progress.hadError())
        return console.fail(creationFailure(result, progress,
            toStandardOutput ? "a temporary file in '" + printable(temporaryFolderPath()) + "'" : packageShown, engine));
    if (!engine.signingNotice().empty())
        console.warn(toUtf8(engine.signingNotice()));
    if (toStandardOutput && !copyToOutput(spool, console.out())) {
        if (progress.interrupted())
            return console.fail(std::string("stopped by ") + SignalStop::requestedName());
        return console.finish(ExitFailure);
    }
    console.success() << "The process of Encryption has been completed Successfully. (" << packageShown << ")\n";
    return ExitSuccess;
}

} // namespace PxaCli
