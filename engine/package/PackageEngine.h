#pragma once

#include "core/ErrorInfo.h"
#include "core/FileHandle.h"
#include "core/Progress.h"
#include "package/FileSet.h"
#include "package/PackageSignature.h"
#include "package/StoredName.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace PxaUtils {

class ContactRecord;
class PackageContainer;
struct ContentPass;

// The answer to the question what to do with files an opening would replace.
enum class OverwriteAnswer {
    Replace,  // replace the existing files (what happens without a handler)
    KeepBoth, // keep them: each new file gets " (2)" before its suffix, " (3)" when that is taken too, ...
    Cancel,   // reveal nothing; openPackage returns overwriteCancelled()
};

// One file a package holds, as stored.
struct ListedEntry {
    std::u16string name; // backslash-separated stored name
    uint64_t size = 0;
};

// Called once per opening, after the package has been verified and before any
// file is revealed, with the full paths of the existing files the package
// would replace (in package order, each once). It runs on the thread that
// called openPackage; the new files wait unrevealed until it returns.
using OverwriteHandler = std::function<OverwriteAnswer(const std::vector<std::u16string>& existingTargets)>;

// Called once per opening whose signer is not a contact (a stranger, or a
// contact's name with another key), after the package has been verified and
// before the destination is looked at for existing files, on the thread that
// called openPackage. True goes on; false ends the opening with
// senderDeclined() and nothing made in the destination.
using SenderHandler = std::function<bool(const SignatureOutcome& outcome)>;

// Creates packages from a set of files for a list of recipients, and opens
// packages into a destination folder. The engine reports progress and errors
// through one callback; it knows nothing of threads or of the user interface.
//
// The engine does not own the contact records it is given: the recipients
// must outlive every operation that uses them.
//
// Both operations stream: nothing plain is ever written to a temporary file.
// Creation reads the files twice: the first pass computes the inner
// container's digest (reported as WritingFile per file), the second produces
// the inner container, encrypts it and writes the package as the bytes flow
// (reported as Encrypting), checking that every file still has the size and
// digest of the first pass. Opening reads the package once, with both digests,
// the decryption and the extraction in one pipeline (reported as Hashing for
// the outer part, Decrypting once as the decryption starts, then
// ExtractingFile per file); the files wait as unnamed
// files (or in a locked hidden staging folder) and appear only once both
// digests have been verified. Digests, encryption, reading and writing run on
// threads of their own, linked by small rings of recycled buffers.
class PackageEngine {
public:
    // Sets the owner's contact name as the text by which the user's own
    // certificate is found when a package is opened.
    explicit PackageEngine(const ContactRecord& owner);
    ~PackageEngine();
    PackageEngine(const PackageEngine&) = delete;
    PackageEngine& operator=(const PackageEngine&) = delete;

    // Replaces the files to pack by a copy of `files` (or by `files` itself,
    // which a caller with many files hands over rather than copies).
    void setFiles(const FileSet& files);
    void setFiles(FileSet&& files);
    // Replaces the recipients; their order is the order of the key envelope.
    void setRecipients(std::vector<const ContactRecord*> recipients);
    // The package to write (createPackage) or to open (openPackage).
    void setPackagePath(const std::u16string& path);
    // How a source path becomes a stored name (see storedName);
    // PathModeFileName for a new engine.
    void setPathMode(PathMode mode);
    // Names chosen by the caller: for a source path, the relative native
    // ('/'-separated) path its stored name is made from, as tar names members
    // after the arguments it was given. An entry for a folder names every
    // path below it (see chosenStoredPath), so a caller with many files in
    // a few chosen folders needs an entry per folder only. Paths without one
    // follow the path mode.
    void setStoredPaths(std::map<std::u16string, std::u16string> storedPaths);
    // createPackage writes the package to this descriptor (open for reading
    // and writing, positioned at 0, not owned) instead of the package path,
    // for a caller that copies it on, e.g. to a pipe. InvalidHandle again
    // for the package path.
    void setPackageOutput(NativeHandle output) { m_packageOutput = output; }
    // The existing folder openPackage extracts into.
    void setDestinationFolder(const std::u16string& folder);
    // May be none; then nothing is reported and a source file that cannot be
    // opened stops the creation.
    void setCallback(ProgressCallback callback);
    void setUserParameter(UserParameter* userParameter);

    [[nodiscard]] const FileSet& files() const { return m_files; }
    [[nodiscard]] const std::vector<const ContactRecord*>& recipients() const { return m_recipients; }
    [[nodiscard]] const std::u16string& packagePath() const { return m_packagePath; }
    [[nodiscard]] PathMode pathMode() const { return m_pathMode; }
    [[nodiscard]] const std::u16string& destinationFolder() const { return m_destinationFolder; }
    // Decides about existing files an opening would replace; none replaces them.
    void setOverwriteHandler(OverwriteHandler handler);
    // Decides whether a package from a signer who is not a contact is
    // extracted; none extracts it.
    void setSenderHandler(SenderHandler handler);

    // Whether createPackage signs the package with the user's own key (true
    // for a new engine). A package is signed only when that key is at hand;
    // otherwise it is made unsigned and signingNotice() tells why.
    void setSigning(bool sign) { m_signing = sign; }
    [[nodiscard]] bool signing() const { return m_signing; }
    // The signing time a signature of createPackage states, in seconds
    // since 1970 UTC; none (the default) for the time of signing.
    void setSigningTime(std::optional<int64_t> seconds) { m_signingTime = seconds; }
    // After createPackage: whether the package was signed.
    [[nodiscard]] bool packageSigned() const { return m_packageSigned; }
    // After createPackage: empty, or the reason a package that was to be
    // signed was made unsigned.
    [[nodiscard]] const std::u16string& signingNotice() const { return m_signingNotice; }
    // After a successful openPackage: who signed the package (also after
    // one that signatureRequired() ended).
    [[nodiscard]] const SignatureOutcome& signatureOutcome() const { return m_signatureOutcome; }
    // Whether openPackage reveals only packages signed by a contact (false
    // for a new engine): any other verified package ends the opening with
    // signatureRequired() and nothing revealed.
    void setRequireContactSignature(bool require) { m_requireContactSignature = require; }
    // The result of an opening that a required signature ended:
    // ErrorInfo::system(ErrorCode::SignatureRequired).
    [[nodiscard]] static ErrorInfo signatureRequired();

    // Stops the running (or the next) operation at its next check, within
    // milliseconds, leaving nothing behind; the operation returns a result of
    // CategoryCancelled (see stoppedResult). Async-signal-safe: a signal handler may call it. The
    // request stays until clearStopRequest().
    void requestStop() noexcept { m_stopRequested.store(true, std::memory_order_relaxed); }
    void clearStopRequest() noexcept { m_stopRequested.store(false, std::memory_order_relaxed); }
    [[nodiscard]] bool stopRequested() const noexcept { return m_stopRequested.load(std::memory_order_relaxed); }

    // After a failed operation: the full path ('/'-separated) of the file or
    // folder the failure is about, when it is one the engine was writing
    // (a target of the opening, the package being created); else empty.
    [[nodiscard]] const std::u16string& failedPath() const { return m_failedPath; }

    // The result of an operation ended by requestStop: ErrorInfo::stopped().
    [[nodiscard]] static ErrorInfo stoppedResult();
    // The result of an opening that the overwrite handler cancelled:
    // ErrorInfo::overwriteCancelled(), told apart from a stop by its code.
    [[nodiscard]] static ErrorInfo overwriteCancelled();
    // The result of an opening whose sender the sender handler declined:
    // ErrorCode::SignatureRequired in CategoryCancelled, a required
    // signature's code as a cancel.
    [[nodiscard]] static ErrorInfo senderDeclined();

    [[nodiscard]] const ProgressCallback& callback() const { return m_callback; }
    [[nodiscard]] UserParameter* userParameter() const { return m_userParameter; }

    // The name a source path is stored under with the given path mode
    // (PathModeDropFirst: without its first component, PathModeFileName: the
    // file name alone, PathModeWhole: unchanged), backslash-separated.
    [[nodiscard]] static std::u16string storedName(const std::u16string& path, PathMode mode);
    // The stored name of a source path of this engine's files.
    [[nodiscard]] std::u16string entryName(const std::u16string& path) const;

    // Builds the package at the package path (or the package output)
    // from the files for the recipients. The package appears only when
    // complete: it is written as an unnamed file in the target's folder,
    // linked and renamed over the target at the end (an existing target
    // keeps its permissions), so a failure or a kill leaves an existing file
    // there untouched. ErrorCode::InvalidData when there are no files or no
    // package path, or when not a single file could be added;
    // ErrorCode::FileChanged, reported as an
    // EngineError with the file's path, when a file changed between the two
    // reading passes or grew while the second read it (it is read to its end).
    [[nodiscard]] ErrorInfo createPackage();

    // Validates the package at the package path, decrypts it with the user's
    // own key and extracts every file under the destination folder. Nothing
    // appears in the destination (no file, no folder) unless the whole
    // package was verified.
    //
    // Once the user's RecipientInfo has been tried, every failure that the
    // package's bytes cause (the signature entry, the padding, the inner
    // digest, the inner container's structure, the tree digest) gives the
    // one result of a damaged package, ErrorInfo::damaged(), reported as an EngineError,
    // and only after the whole package was read, decrypted and digested. A
    // file that cannot be written during that pass is told with its own
    // result only when the package verified (an ExtractingFile report names
    // it first). Until the package is verified, reports carry bytes only
    // (Hashing, then Decrypting, or Hashing for a plain container); the
    // ExtractingFile report of each file, with its name, comes once all are
    // verified, right before they take their places.
    [[nodiscard]] ErrorInfo openPackage();

    // The files the package at the package path holds, through the same
    // pass, checks and results as openPackage, without writing anything
    // anywhere; signatureOutcome() tells who signed it.
    [[nodiscard]] ErrorInfo listPackage(std::vector<ListedEntry>& entries);
    // After openPackage or listPackage: false for a plain container.
    [[nodiscard]] bool packageEncrypted() const { return m_packageEncrypted; }

    // Receives the bytes writeContent hands out; false when they could not be
    // written, after which nothing more is handed out.
    using ContentWriter = std::function<bool(const uint8_t* data, size_t size)>;
    // Hands the content of the package at the package path to `writer`
    // instead of extracting it, as tar -xO does: the files of the stored
    // names `names` ('/' or '\' between folders; a folder stands for every
    // file below it), every file when `names` is empty, in the package's
    // order, one after the other. Nothing is handed out before the whole
    // package has been verified, with the checks and results of openPackage:
    // the first run verifies while it copies the package's bytes (ciphertext
    // only) into `copy`, an empty unnamed file of the caller's; the second
    // decrypts that copy again with the first run's session key, so a package
    // replaced on disk in between changes nothing. InvalidHandle for `copy`
    // when the package path is such a private copy already (a package read
    // from a pipe). namesMissing(), with the names the package does not hold
    // in `missing` and nothing handed out, when there are any;
    // contentWriteFailed() when the writer refused bytes.
    [[nodiscard]] ErrorInfo writeContent(NativeHandle copy, const std::vector<std::u16string>& names,
        const ContentWriter& writer, std::vector<std::u16string>& missing);
    // ErrorCode::FileNotFound: a name given to writeContent is not in the package.
    [[nodiscard]] static ErrorInfo namesMissing();
    // ErrorCode::IoDevice: writeContent's writer refused bytes.
    [[nodiscard]] static ErrorInfo contentWriteFailed();


private:
    class Creation;
    class Opening;
    [[nodiscard]] ErrorInfo extractPackage();
    // The verifying pass of opening and listing; `prepare` runs once the
    // outer part has been read, before the content streams.
    [[nodiscard]] ErrorInfo readPackage(Opening& sink, const std::function<bool()>& prepare = {});
    // One of writeContent's two runs of readPackage.
    [[nodiscard]] ErrorInfo readContent(ContentPass& pass);
    // An EngineError report; returns the callback's answer (false without one).
    bool reportError(const ErrorInfo& error, const std::u16string* currentName);
    // A progress report; false when the callback or a stop request stops the work.
    [[nodiscard]] bool report(uint32_t operation, uint64_t total, uint64_t done);

    FileSet m_files;
    std::vector<const ContactRecord*> m_recipients;
    std::u16string m_packagePath;
    PathMode m_pathMode = PathModeFileName;
    std::map<std::u16string, std::u16string> m_storedPaths;
    NativeHandle m_packageOutput = InvalidHandle;
    std::u16string m_destinationFolder;
    ProgressCallback m_callback = nullptr;
    UserParameter* m_userParameter = nullptr;
    OverwriteHandler m_overwriteHandler;
    SenderHandler m_senderHandler;
    std::atomic<bool> m_stopRequested {false};
    bool m_signing = true;
    std::optional<int64_t> m_signingTime;
    bool m_requireContactSignature = false;
    bool m_packageSigned = false;
    std::u16string m_signingNotice;
    SignatureOutcome m_signatureOutcome;
    std::u16string m_failedPath;
    bool m_packageEncrypted = true;
};

} // namespace PxaUtils
