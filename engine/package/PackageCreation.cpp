// Creating a package: the files go into a plain inner container in a
// temporary file, which is encrypted with a new session key; the key envelope
// and the ciphertext become the two entries of the package file.

#include "package/PackageEngine.h"

#include "contacts/ContactRecord.h"
#include "core/FileHandle.h"
#include "core/NativePath.h"
#include "core/SystemError.h"
#include "crypto/FileCipher.h"
#include "package/ContainerEntry.h"
#include "package/ContainerHeader.h"
#include "package/EntryHeader.h"
#include "package/PackageContainer.h"
#include "package/RegularFile.h"
#include "package/ReplacingFile.h"
#include "package/StoredName.h"
#include "package/TemporaryFolder.h"

#include <new>
#include <optional>
#include <unistd.h>

namespace PxaUtils {

namespace {

// Gives a descriptor to a container for writing; closes it when the container
// did not take it.
ErrorInfo attach(PackageContainer& container, NativeHandle handle, uint32_t contentType)
{
    const ErrorInfo result = container.attachForWriting(handle, contentType);
    if (!result.ok() && container.handle() != handle && handle != InvalidHandle)
        ::close(handle);
    return result;
}

} // namespace

ErrorInfo PackageEngine::createPackage()
{
    const bool toOutput = m_packageOutput != InvalidHandle;
    if (m_files.empty() || (m_packagePath.empty() && !toOutput))
        return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    const bool encrypting = !m_recipients.empty();

    // The plain container: a temporary file when encrypting, else the package
    // itself, written beside its path and renamed over it once complete.
    TemporaryFolder work;
    std::u16string plainPath;
    ReplacingFile unencrypted;
    NativeHandle handle = InvalidHandle;
    if (encrypting) {
        ErrorInfo made = work.create();
        if (made.ok())
            made = work.createFile(plainPath, handle);
        if (!made.ok())
            return made;
    } else if (toOutput) {
        handle = ::dup(m_packageOutput);
        if (handle < 0)
            return ErrorInfo(lastSystemError(), CategorySystem);
    } else {
        const ErrorInfo made = unencrypted.create(m_packagePath);
        if (!made.ok())
            return made;
        handle = unencrypted.release();
    }

    ErrorInfo result;
    {
        // On failure the container is dropped unfinished: its destructor
        // closes the file without writing a header.
        PackageContainer container;
        container.setCallback(m_callback, m_userParameter);
        result = attach(container, handle, PlainContainer);
        uint32_t added = 0;
        if (result.ok())
            result = addFiles(container, added);
        // Not a single file could be read: there is nothing to send.
        if (result.ok() && added == 0)
            result = ErrorInfo(ErrorCode::InvalidData, CategorySystem);
        if (result.ok())
            result = container.close();
    }
    if (result.ok() && encrypting)
        result = encryptionStage(plainPath, work);
    if (result.ok() && !encrypting && !toOutput)
        result = unencrypted.commit();
    return result;
}

ErrorInfo PackageEngine::addFiles(PackageContainer& container, uint32_t& added)
{
    ErrorInfo result(0, CategorySuccess);
    bool stopped = false;
    for (const std::u16string& path : m_files) {
        if (stopped || !result.ok())
            break;
        NativeHandle handle = InvalidHandle;
        const ErrorInfo opened = openRegularFile(nativeFromPath(path), handle);
        if (!opened.ok()) {
            // The user decides whether the package goes on without this file.
            stopped = !reportError(opened, &path);
            continue;
        }
        FileHandle source(handle);
        ContainerEntry entry(entryName(path), source.handle(), DataEntry);
        entry.setCallback(m_callback);
        entry.setUserParameter(m_userParameter);
        result = container.addEntry(entry);
        if (result.ok())
            ++added;
    }
    if (stopped && result.ok())
        result.setCategory(CategoryCancelled);
    return result;
}

ErrorInfo PackageEngine::encryptionStage(const std::u16string& plainPath, TemporaryFolder& work)
{
    // The cipher creates both files; they go when the folder does.
    const std::u16string cipherPath = work.newPath();
    const std::u16string envelopePath = work.newPath();
    ErrorInfo result;

    const FileCipher cipher(m_callback, m_userParameter);
    std::vector<X509*> certificates;
    try {
        certificates.reserve(m_recipients.size());
    } catch (const std::bad_alloc&) {
        return ErrorInfo(ErrorCode::NotEnoughMemory, CategorySystem);
    }
    for (const ContactRecord* recipient : m_recipients)
        certificates.push_back(recipient ? recipient->certItem().certificate().x509() : nullptr);
    if (!cipher.encryptPackage(plainPath, cipherPath, envelopePath, certificates))
        return ErrorInfo(ErrorCode::CannotMake, CategorySystem);

    // The package is written beside its path and replaces an existing file
    // only once it is complete; or into the caller's descriptor.
    const bool toOutput = m_packageOutput != InvalidHandle;
    ReplacingFile package;
    NativeHandle packageHandle = InvalidHandle;
    if (toOutput) {
        packageHandle = ::dup(m_packageOutput);
        if (packageHandle < 0)
            return ErrorInfo(lastSystemError(), CategorySystem);
    } else {
        result = package.create(m_packagePath);
        if (!result.ok())
            return result;
        packageHandle = package.release();
    }
    {
        PackageContainer outer;
        outer.setCallback(m_callback, m_userParameter);
        result = attach(outer, packageHandle, EncryptedPackage);
        if (result.ok()) {
            // The envelope is small: its copy reports no progress.
            FileHandle envelope;
            (void)envelope.open(envelopePath, FileDisposition::OpenExisting, FileAccess::Read,
                FileShare::ReadWrite);
            const ContainerEntry entry(storedName(envelopePath, PathModeFileName), envelope.handle(),
                EnvelopeEntry);
            result = outer.addEntry(entry);
        }
        if (result.ok()) {
            FileHandle ciphertext;
            (void)ciphertext.open(cipherPath, FileDisposition::OpenExisting, FileAccess::Read,
                FileShare::ReadWrite);
            ContainerEntry entry(storedName(cipherPath, PathModeFileName), ciphertext.handle(), DataEntry);
            entry.setCallback(m_callback);
            entry.setUserParameter(m_userParameter);
            result = outer.addEntry(entry);
        }
        if (result.ok())
            result = outer.close();
    }
    if (!result.ok() || toOutput)
        return result;
    return package.commit();
}

} // namespace PxaUtils
