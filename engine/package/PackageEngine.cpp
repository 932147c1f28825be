#include "package/PackageEngine.h"

#include "core/SystemError.h"

namespace PxaUtils {

PackageEngine::PackageEngine(const ContactRecord& owner)
{
    (void)owner;
}

PackageEngine::~PackageEngine() = default;

void PackageEngine::setFiles(const FileSet& files)
{
    (void)files;
}

void PackageEngine::setRecipients(std::vector<const ContactRecord*> recipients)
{
    m_recipients = std::move(recipients);
}

void PackageEngine::setPackagePath(const std::u16string& path)
{
    m_packagePath = path;
}

void PackageEngine::setPathMode(uint32_t mode)
{
    m_pathMode = mode;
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

std::u16string PackageEngine::storedName(const std::u16string& path, uint32_t mode)
{
    std::u16string name = path;
    for (char16_t& c : name)
        if (c == u'/')
            c = u'\\';
    size_t cut = std::u16string::npos;
    if (mode & 2)
        cut = name.find(u'\\');
    else if (mode & 1)
        cut = name.rfind(u'\\');
    return cut == std::u16string::npos ? name : name.substr(cut + 1);
}

// Not built yet: the container, cipher and certificate layers land first.
ErrorInfo PackageEngine::createPackage()
{
    return ErrorInfo(ErrorCode::NotSupported, CategorySystem);
}

ErrorInfo PackageEngine::openPackage()
{
    return ErrorInfo(ErrorCode::NotSupported, CategorySystem);
}

ErrorInfo PackageEngine::decryptStage(PackageContainer& container, std::u16string& outputPath)
{
    (void)container;
    outputPath.clear();
    return ErrorInfo(ErrorCode::NotSupported, CategorySystem);
}

ErrorInfo PackageEngine::extractAll(PackageContainer& container, const std::u16string& destinationFolder)
{
    (void)container;
    (void)destinationFolder;
    return ErrorInfo(ErrorCode::NotSupported, CategorySystem);
}

} // namespace PxaUtils
