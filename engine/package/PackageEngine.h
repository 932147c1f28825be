#pragma once

#include "core/ErrorInfo.h"
#include "core/FileHandle.h"
#include "core/Progress.h"
#include "package/FileSet.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace PxaUtils {

class ContactRecord;
class ContainerEntry;
class ExtractionFolder;
class PackageContainer;
class TemporaryFolder;

// Creates packages from a set of files for a list of recipients, and opens
// packages into a destination folder. The engine reports progress and errors
// through one callback; it knows nothing of threads or of the user interface.
//
// The engine does not own the contact records it is given: the recipients
// must outlive every operation that uses them.
class PackageEngine {
public:
    // Sets the owner's contact name as the text by which the user's own
    // certificate is found when a package is opened.
    explicit PackageEngine(const ContactRecord& owner);
    ~PackageEngine();
    PackageEngine(const PackageEngine&) = delete;
    PackageEngine& operator=(const PackageEngine&) = delete;

    // Replaces the files to pack by a copy of `files`.
    void setFiles(const FileSet& files);
    // Replaces the recipients; their order is the order of the key envelope.
    void setRecipients(std::vector<const ContactRecord*> recipients);
    // The package to write (createPackage) or to open (openPackage).
    void setPackagePath(const std::u16string& path);
    // How a source path becomes a stored name (see storedName); 1 for a new engine.
    void setPathMode(uint32_t mode);
    // Names chosen by the caller: for a source path, the relative native
    // ('/'-separated) path its stored name is made from, as tar names members
    // after the arguments it was given. Paths without one follow the path mode.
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
    [[nodiscard]] uint32_t pathMode() const { return m_pathMode; }
    [[nodiscard]] const std::u16string& destinationFolder() const { return m_destinationFolder; }
    [[nodiscard]] ProgressCallback callback() const { return m_callback; }
    [[nodiscard]] UserParameter* userParameter() const { return m_userParameter; }

    // The name a source path is stored under with the given path mode
    // (2: without its first component, 1: the file name alone, else unchanged),
    // backslash-separated.
    [[nodiscard]] static std::u16string storedName(const std::u16string& path, uint32_t mode);
    // The stored name of a source path of this engine's files.
    [[nodiscard]] std::u16string entryName(const std::u16string& path) const;

    // Builds the package at the package path from the files for the
    // recipients. The package appears only when complete: it is written under
    // a temporary name beside the package path and renamed over it at the end,
    // so a failure leaves an existing file there untouched. (13, 2) when there
    // are no files or no package path, or when not a single file could be added.
    [[nodiscard]] ErrorInfo createPackage();

    // Validates the package at the package path, decrypts it with the user's
    // own key and extracts every file under the destination folder.
    [[nodiscard]] ErrorInfo openPackage();

    // Copies the outer entries of an encrypted package to temporary files and
    // decrypts the inner container. On success with both entries present,
    // outputPath names the temporary file holding the inner container (the
    // caller deletes it); it stays empty when an entry is missing.
    [[nodiscard]] ErrorInfo decryptStage(PackageContainer& container, std::u16string& outputPath);

    // Extracts every entry of an open container under destinationFolder,
    // refusing stored names that would lead outside it (13, 2). Each file
    // replaces an existing one only once it is complete.
    [[nodiscard]] ErrorInfo extractAll(PackageContainer& container, const std::u16string& destinationFolder);

private:
    [[nodiscard]] ErrorInfo addFiles(PackageContainer& container, uint32_t& added);
    [[nodiscard]] ErrorInfo encryptionStage(const std::u16string& plainPath, TemporaryFolder& work);
    [[nodiscard]] ErrorInfo extractEntry(const ExtractionFolder& folder, const ContainerEntry& entry);
    // An EngineError report; returns the callback's answer (false without one).
    bool reportError(const ErrorInfo& error, const std::u16string* currentName);

    FileSet m_files;
    std::vector<const ContactRecord*> m_recipients;
    std::u16string m_packagePath;
    uint32_t m_pathMode = 1;
    std::map<std::u16string, std::u16string> m_storedPaths;
    NativeHandle m_packageOutput = InvalidHandle;
    std::u16string m_destinationFolder;
    ProgressCallback m_callback = nullptr;
    UserParameter* m_userParameter = nullptr;
};

} // namespace PxaUtils
