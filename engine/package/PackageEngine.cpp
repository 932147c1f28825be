#include "package/PackageEngine.h"

#include "contacts/ContactRecord.h"
#include "core/SystemError.h"
#include "core/TemporarySweep.h"
#include "certstore/CertStore.h"
#include "package/StoredName.h"

#include <utility>

namespace PxaUtils {

PackageEngine::PackageEngine(const ContactRecord& owner)
{
    // Opens the store and sets the text by which the user's own certificate,
    // and with it the private key that opens packages, is found. A store that
    // cannot be opened now is opened again by the first operation that needs it.
    (void)CertStore::setOwnSubject(owner.name());
    // The program makes its engine at start: a good moment to clear what
    // interrupted operations of earlier runs left in the temporary folder.
    removeStaleTemporaries(std::u16string());
}

PackageEngine::~PackageEngine() = default;

void PackageEngine::setFiles(const FileSet& files)
{
    m_files.assign(files);
}

void PackageEngine::setFiles(FileSet&& files)
{
    m_files = std::move(files);
}

void PackageEngine::setRecipients(std::vector<const ContactRecord*> recipients)
{
    m_recipients = std::move(recipients);
}

void PackageEngine::setPackagePath(const std::u16string& path)
{
    m_packagePath = path;
}

void PackageEngine::setPathMode(PathMode mode)
{
    m_pathMode = mode;
}

void PackageEngine::setStoredPaths(std::map<std::u16string, std::u16string> storedPaths)
{
    m_storedPaths = std::move(storedPaths);
}

std::u16string PackageEngine::entryName(const std::u16string& path) const
{
    std::u16string chosen;
    if (chosenStoredPath(m_storedPaths, path, chosen))
        return PxaUtils::storedName(chosen, PathModeWhole);
    return PxaUtils::storedName(path, m_pathMode);
}

void PackageEngine::setDestinationFolder(const std::u16string& folder)
{
    m_destinationFolder = folder;
}

void PackageEngine::setCallback(ProgressCallback callback)
{
    m_callback = callback;
}

void PackageEngine::setUserParameter(UserParameter* userParameter)
{
    m_userParameter = userParameter;
}

std::u16string PackageEngine::storedName(const std::u16string& path, PathMode mode)
{
    return PxaUtils::storedName(path, mode);
}

void PackageEngine::setOverwriteHandler(OverwriteHandler handler)
{
    m_overwriteHandler = std::move(handler);
}

void PackageEngine::setSenderHandler(SenderHandler handler)
{
    m_senderHandler = std::move(handler);
}

ErrorInfo PackageEngine::stoppedResult()
{
    return ErrorInfo::stopped();
}

ErrorInfo PackageEngine::signatureRequired()
{
    return ErrorInfo(ErrorCode::SignatureRequired, CategorySystem);
}

ErrorInfo PackageEngine::overwriteCancelled()
{
    return ErrorInfo::overwriteCancelled();
}

ErrorInfo PackageEngine::senderDeclined()
{
    return ErrorInfo(ErrorCode::SignatureRequired, CategoryCancelled);
}

bool PackageEngine::report(uint32_t operation, uint64_t total, uint64_t done)
{
    if (stopRequested())
        return false;
    return !m_callback || m_callback(operation, total, done, m_userParameter);
}

bool PackageEngine::reportError(const ErrorInfo& error, const std::u16string* currentName)
{
    if (!m_callback || !m_userParameter)
        return false;
    m_userParameter->error = error;
    if (currentName)
        m_userParameter->currentName = currentName;
    return m_callback(EngineError, 0, 0, m_userParameter);
}

} // namespace PxaUtils
