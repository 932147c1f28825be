// Opening a package: the package is validated, its two entries are copied to
// temporary files, the inner container is decrypted with the key the envelope
// yields for the user, validated, and every file is extracted under the
// destination folder.

#include "package/PackageEngine.h"

#include "core/FileHandle.h"
#include "core/SystemError.h"
#include "core/TempFile.h"
#include "core/Utf.h"
#include "crypto/FileCipher.h"
#include "package/ContainerEntry.h"
#include "package/ContainerHeader.h"
#include "package/ExtractionFolder.h"
#include "package/PackageContainer.h"
#include "package/RegularFile.h"
#include "package/ReplacingFile.h"

#include <cstdio>
#include "package/TemporaryFolder.h"
#include "package/TemporaryPath.h"

namespace PxaUtils {

namespace {

// Entries point the user parameter's current name at their own name while
// they report. When a list of entries goes out of scope the name is cleared,
// so that no later report carries a pointer to a name that no longer exists.
class CurrentNameReset {
public:
    explicit CurrentNameReset(UserParameter* userParameter)
        : m_userParameter(userParameter)
    {
    }
    ~CurrentNameReset()
    {
        if (m_userParameter)
            m_userParameter->currentName = nullptr;
    }
    CurrentNameReset(const CurrentNameReset&) = delete;
    CurrentNameReset& operator=(const CurrentNameReset&) = delete;

private:
    UserParameter* m_userParameter;
};

} // namespace

ErrorInfo PackageEngine::openPackage()
{
    if (m_packagePath.empty() || m_destinationFolder.empty())
        return ErrorInfo(ErrorCode::InvalidParameter, CategorySystem);

    // Read access is enough: nothing ever writes to a package being opened,
    // so a read-only package opens as well.
    NativeHandle handle = InvalidHandle;
    if (!openRegularFile(m_packagePath, handle).ok())
        return ErrorInfo(ErrorCode::FileInvalid, CategorySystem);

    PackageContainer container;
    container.setCallback(m_callback, m_userParameter);
    ErrorInfo result = container.openForReading(handle);
    if (!result.ok())
        return result;

    TemporaryPath inner;
    if (container.contentType() & EncryptedPackage) {
        std::u16string innerPath;
        result = decryptStage(container, innerPath);
        inner.reset(innerPath);
        // An encrypted package lacking its envelope or its ciphertext is damaged.
        if (result.ok() && innerPath.empty()) {
            result = ErrorInfo(ErrorCode::BadFormat, CategorySystem);
            (void)reportError(result, nullptr);
        }
        if (result.ok()) {
            container.close();
            FileHandle innerFile;
            if (!innerFile.open(innerPath, FileDisposition::OpenExisting, FileAccess::Read, FileShare::ReadWrite))
                result = ErrorInfo(lastSystemError(), CategorySystem);
            else {
                container.setCallback(m_callback, m_userParameter);
                result = container.openForReading(innerFile.release());
            }
        }
    }
    if (result.ok())
        result = extractAll(container, m_destinationFolder);
    container.close();
    return result;
}

ErrorInfo PackageEngine::decryptStage(PackageContainer& container, std::u16string& outputPath)
{
    outputPath.clear();
    const CurrentNameReset nameReset(m_userParameter);
    ContainerEntries entries;
    ErrorInfo result = container.listEntries(entries);
    setEntriesCallback(entries, m_callback, m_userParameter);

    // Readers rely on the flags, not on the order: a later entry of the same
    // kind replaces an earlier one.
    TemporaryFolder work;
    if (result.ok())
        result = work.create();
    TemporaryPath envelopePath;
    TemporaryPath cipherPath;
    for (const ContainerEntry& entry : entries) {
        if (!result.ok())
            break;
        std::u16string name;
        NativeHandle handle = InvalidHandle;
        result = work.createFile(name, handle);
        if (!result.ok())
            break;
        TemporaryPath copy(name);
        FileHandle file(handle);
        result = entry.copyDataTo(file.handle());
        file.close();
        if (result.ok())
            (entry.isEnvelope() ? envelopePath : cipherPath).reset(copy.release());
    }

    if (result.ok() && !envelopePath.empty() && !cipherPath.empty()) {
        // The inner container outlives this stage, so it goes to a temporary
        // file of its own, which the caller removes. The cipher writes a new
        // file in the private folder that then takes that file's place.
        std::u16string name;
        FileHandle file;
        result = createTempFile(name, file);
        if (result.ok()) {
            file.close();
            TemporaryPath output(name);
            const std::u16string decrypted = work.newPath();
            const FileCipher cipher(m_callback, m_userParameter);
            if (!cipher.decryptPackage(cipherPath.path(), decrypted, envelopePath.path()))
                result = ErrorInfo(ErrorCode::CannotMake, CategorySystem);
            else if (::rename(toUtf8(decrypted).c_str(), toUtf8(name).c_str()) != 0)
                result = ErrorInfo(lastSystemError(), CategorySystem);
            else
                outputPath = output.release();
        }
    }
    return result;
}

ErrorInfo PackageEngine::extractAll(PackageContainer& container, const std::u16string& destinationFolder)
{
    const CurrentNameReset nameReset(m_userParameter);
    ContainerEntries entries;
    if (!container.listEntries(entries).ok() || entries.empty())
        return ErrorInfo(ErrorCode::FileNotFound, CategorySystem);
    setEntriesCallback(entries, m_callback, m_userParameter);

    ExtractionFolder folder;
    ErrorInfo result = destinationFolder.empty() ? ErrorInfo(ErrorCode::InvalidParameter, CategorySystem)
                                                 : folder.open(destinationFolder);
    for (const ContainerEntry& entry : entries) {
        if (!result.ok())
            break;
        result = extractEntry(folder, entry);
    }
    return result;
}

ErrorInfo PackageEngine::extractEntry(const ExtractionFolder& folder, const ContainerEntry& entry)
{
    std::vector<std::string> components;
    if (!ExtractionFolder::splitStoredName(entry.name(), components))
        return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    NativeHandle parent = InvalidHandle;
    ErrorInfo result = folder.openParentOf(components, parent);
    if (!result.ok())
        return result;
    const FileHandle parentOwner(parent);

    // Written beside its target, the file replaces an existing one only once complete.
    ReplacingFile target;
    result = target.createIn(parent, components.back());
    if (!result.ok())
        return result;
    if (entry.dataSize() > 0) {
        result = entry.copyDataTo(target.handle());
        if (!result.ok())
            return result;
    }
    return target.commit();
}

} // namespace PxaUtils
