#include "DecryptCommand.h"

#include "BackupMessages.h"
#include "PackageStreams.h"
#include "PathRules.h"
#include "ProgressReporter.h"
#include "SignalStop.h"
#include "SystemReason.h"
#include "UserData.h"

#include "core/FileHandle.h"
#include "core/NativePath.h"
#include "core/SystemError.h"
#include "core/Utf.h"
#include "package/ContainerHeader.h"
#include "package/PackageEngine.h"
#include "package/StoredName.h"

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaCli {

using namespace PxaUtils;

std::string DecryptCommand::name() const { return "decrypt"; }
std::string DecryptCommand::summary() const { return "open a package and extract its files into a folder"; }
std::string DecryptCommand::synopsis() const
{
    return "PACKAGE [-d FOLDER] [--force|--keep-both] [--require-signature]\n"
           "   or: parcelix-cli decrypt --to-stdout PACKAGE [NAME]... [--require-signature]";
}
std::string DecryptCommand::description() const
{
    return "Opens the package PACKAGE with your own key and extracts every file under the existing\n"
           "folder FOLDER (the current folder when -d is not given), with the folders it was\n"
           "packed with. PACKAGE \"-\" reads the package from the standard input. Nothing appears\n"
           "in FOLDER until the whole package has been verified. When files of the same names\n"
           "exist there, nothing is extracted and they are listed, unless --force replaces them\n"
           "or --keep-both keeps them and gives the new files \" (2)\" (\" (3)\", ...) before the\n"
           "suffix. Names that would lead outside FOLDER are refused. A package that was not\n"
           "encrypted (a plain container, readable by anyone) is extracted with a warning that\n"
           "says so.\n"
           "Who signed the package is printed on the standard error: a contact (\"Signed by\n"
           "NAME.\", not with --quiet), or as a warning someone who is not among your contacts\n"
           "(with the fingerprint of the key that signed), someone using a contact's name with\n"
           "another key, or nobody. A package changed after it was signed is refused as a\n"
           "damaged one: whatever is wrong with a package's content gets the one message \"This\n"
           "file is not a valid Parcelix package file.\", given once the whole package has been\n"
           "read. With --require-signature nothing is extracted unless a contact signed\n"
           "the package; the exit status is then 3.\n"
           "With --to-stdout no file is extracted: the bytes of the files NAME (as 'list' shows\n"
           "them; a folder stands for every file below it), or of every file, go one after the\n"
           "other to the standard output, in the package's order, as 'tar -xO' does. They go\n"
           "only after the whole package has been verified: it is verified while its encrypted\n"
           "bytes are copied into an unnamed file in $TMPDIR (else /tmp), and that copy is then\n"
           "decrypted a second time to the standard output. A damaged package, or a NAME the\n"
           "package does not hold, writes nothing.";
}
std::vector<OptionSpec> DecryptCommand::options() const
{
    return {
        { "destination", 'd', "FOLDER", false, "the existing folder to extract into (default: the current one)" },
        { "force", 'f', "", false, "replace files that exist in FOLDER" },
        { "keep-both", 0, "", false, "keep files that exist in FOLDER; the new ones get \" (2)\" before the suffix" },
        { "require-signature", 0, "", false, "extract only a package signed by one of your contacts" },
        { "to-stdout", 'O', "", false, "write the files' bytes to the standard output instead of extracting them" },
    };
}
size_t DecryptCommand::minPositionals() const { return 1; }
// The names of files are taken with --to-stdout only (see execute).
size_t DecryptCommand::maxPositionals() const { return SIZE_MAX; }

namespace {

// True when the file holds a container whose content type says it is not
// encrypted. Anything unreadable counts as encrypted: the engine then tells
// what is wrong with it.
bool isPlainContainer(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ContainerHeader::Bytes bytes {};
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    // A file shorter than a header and a failed read (-1) are both caught here. The size is cast
    // to the signed type, because -1 compared as unsigned would be a huge number.
    if (got != static_cast<ssize_t>(bytes.size()))
        return false;
    const ContainerHeader header = ContainerHeader::decode(bytes.data());
    // The magic is tested too, since the content type means nothing in a file of another kind.
    return header.magic == ContainerMagic && !(header.contentType & EncryptedPackage);
}

// What both forms of decrypt say for a package that did not open because no
// contact signed it, for damage the engine reported, or when it cannot be
// read; -1 for any other result. `done` is what did not happen to the files
// ("extracted", "written").
int openingFailure(Console& console, const ErrorInfo& result, const PackageEngine& engine,
    const ProgressReporter& progress, const PackageSource& package, const std::string& done)
{
    if (result == PackageEngine::signatureRequired()) {
        console.fail(printable(engine.signatureOutcome().text()) + " Nothing was " + done + ".",
            "--require-signature opens only packages signed by one of your contacts");
        return ExitNotSignedByContact;
    }
    if (progress.hadError())
        return console.fail(engineErrorMessage(progress.error(), progress.errorName()), keyRestoreHint(progress.error()));
    if (result.code() == ErrorCode::FileInvalid)
        return console.fail("cannot read the package " + package.shown());
    return -1;
}

// Who signed an opened package, or that it was not encrypted at all.
void reportSigner(Console& console, bool plain, const PackageEngine& engine)
{
    if (plain)
        console.warn("the package was not encrypted: anyone who had it could read its files");
    else
        console.signature(engine.signatureOutcome());
}

} // namespace

int DecryptCommand::execute(const Arguments& args, Console& console)
{
    if (args.has("to-stdout"))
        return toStandardOutput(args, console);
    if (args.positionals().size() > 1)
        return usageError(console, "unexpected argument '" + args.positionals()[1] + "' (names of files go with --to-stdout)");
    const SignalStop stop;
    if (args.has("force") && args.has("keep-both"))
        return usageError(console, "--force and --keep-both contradict each other");
    const std::string given = args.has("destination") ? args.value("destination") : std::string(".");
    if (given.empty())
        return usageError(console, "the destination folder must not be empty");
    const std::string folder = absolutePath(given);
    struct stat st {};
    const int err = ::stat(folder.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (err != 0)
        return console.fail("cannot extract into '" + printable(given) + "': " + reasonFromErrno(err),
            err == ENOENT ? "create the folder first" : "");

    PackageSource package;
    if (!package.open(args.positionals()[0], console))
        return ExitFailure;

    UserData data;
    if (const int status = data.open(console, UserData::Need::Identity); status != ExitSuccess)
        return status;

    const bool plain = isPlainContainer(package.path());
    PackageEngine engine(*data.owner());
    engine.setPathMode(PxaUtils::PathModeDropFirst);
    engine.setPackagePath(fromUtf8(package.path()));
    engine.setDestinationFolder(fromUtf8(folder));
    engine.setRequireContactSignature(args.has("require-signature"));
    ProgressReporter progress(console);
    engine.setCallback(progress.callback());
    engine.setUserParameter(progress.userParameter());
    // Asked once the package is verified, before anything appears.
    std::vector<std::u16string> existing;
    const bool force = args.has("force");
    const bool keepBoth = args.has("keep-both");
    engine.setOverwriteHandler([&](const std::vector<std::u16string>& targets) {
        if (force)
            return OverwriteAnswer::Replace;
        if (keepBoth)
            return OverwriteAnswer::KeepBoth;
        existing = targets;
        return OverwriteAnswer::Cancel;
    });
    const SignalStop::Target stopTarget(engine);

    const ErrorInfo result = engine.openPackage();
    progress.finish();
    // The engine's result tells what happened: a signal that came after the
    // files were placed changes nothing of the message (main then dies by it).
    if (!result.ok() && progress.interrupted())
        return console.fail(std::string("stopped by ") + SignalStop::requestedName() + "; nothing was extracted");
    if (result == ErrorInfo::overwriteCancelled()) {
        std::string list;
        for (const std::u16string& target : existing)
            list += "\n  " + printable(nativeFromPath(target));
        return console.fail(std::to_string(existing.size()) + (existing.size() == 1 ? " file" : " files") + " in '"
                + printable(folder) + "' would be replaced; nothing was extracted:" + list,
            "--force replaces them; --keep-both keeps them and gives the new files \" (2)\" before the suffix");
    }
    if (const int status = openingFailure(console, result, engine, progress, package, "extracted"); status >= 0)
        return status;
    if (!result.ok()) {
        if (result.code() == ErrorCode::InvalidData)
            return console.fail("the package stores a name that leads outside '" + printable(folder) + "'; it was refused");
        // A file or folder the engine could not write names itself.
        if (!engine.failedPath().empty())
            return console.fail("cannot write " + printable(nativeFromPath(engine.failedPath())) + ": "
                + reasonOfFile(result));
        if (result.code() == ErrorCode::Directory || result.code() == ErrorCode::InvalidParameter)
            return console.fail("cannot create a folder of the package under '" + printable(folder) + "'");
        return console.fail("cannot decrypt the package " + package.shown() + ": " + packageFailureReason(result));
    }
    reportSigner(console, plain, engine);
    console.success() << "The process of Decryption has been completed Successfully. (" << printable(folder) << ")\n";
    return ExitSuccess;
}

int DecryptCommand::toStandardOutput(const Arguments& args, Console& console)
{
    const SignalStop stop;
    for (const char* option : { "destination", "force", "keep-both" })
        if (args.has(option))
            return usageError(console, std::string("--") + option + " does not go with --to-stdout, which extracts no file");

    PackageSource package;
    if (!package.open(args.positionals()[0], console))
        return ExitFailure;
    UserData data;
    if (const int status = data.open(console, UserData::Need::Identity); status != ExitSuccess)
        return status;

    // The verified bytes are read a second time from a copy no other program
    // can change (ciphertext only); a package from a pipe is in one already.
    int copy = -1;
    if (!package.isPrivateCopy()) {
        copy = openUnnamedTemporary();
        if (copy < 0)
            return console.fail("cannot make a temporary file for the package: " + reasonFromErrno(errno),
                "set TMPDIR to a folder with room for the package");
    }
    const FileHandle copyHandle(copy);

    const bool plain = isPlainContainer(package.path());
    PackageEngine engine(*data.owner());
    engine.setPackagePath(fromUtf8(package.path()));
    engine.setRequireContactSignature(args.has("require-signature"));
    ProgressReporter progress(console);
    engine.setCallback(progress.callback());
    engine.setUserParameter(progress.userParameter());
    const SignalStop::Target stopTarget(engine);

    console.setOutCarriesData(true);
    std::ostream& out = console.out();
    const PackageEngine::ContentWriter writer = [&out](const uint8_t* bytes, size_t size) {
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        return out.good();
    };
    std::vector<std::u16string> names;
    for (size_t i = 1; i < args.positionals().size(); ++i)
        names.push_back(fromUtf8(args.positionals()[i]));
    std::vector<std::u16string> missing;
    const ErrorInfo result = engine.writeContent(copy < 0 ? InvalidHandle : copy, names, writer, missing);
    progress.finish();

    if (result == PackageEngine::contentWriteFailed())
        return console.finish(ExitFailure);
    if (!result.ok() && progress.interrupted())
        return console.fail(std::string("stopped by ") + SignalStop::requestedName());
    if (result == PackageEngine::namesMissing()) {
        std::string list;
        for (const std::u16string& name : missing)
            list += (list.empty() ? "'" : ", '") + printable(toUtf8(name)) + "'";
        return console.fail("the package holds no file " + list + "; nothing was written",
            "'" + std::string(ProgramName) + " list PACKAGE' shows the names of its files");
    }
    if (const int status = openingFailure(console, result, engine, progress, package, "written"); status >= 0)
        return status;
    if (!result.ok()) {
        if (result.code() == ErrorCode::InvalidData)
            return console.fail("the package stores a name that leads outside its folder; it was refused");
        return console.fail("cannot decrypt the package " + package.shown() + ": " + reasonFromResult(result));
    }
    reportSigner(console, plain, engine);
    return console.finish(ExitSuccess);
}

} // namespace PxaCli
