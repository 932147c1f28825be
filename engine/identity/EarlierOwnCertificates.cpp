#include "identity/EarlierOwnCertificates.h"

#include "core/Utf.h"
#include "certstore/CertificateFile.h"
#include "certstore/StoreFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace PxaUtils::EarlierOwnCertificates {

namespace {

constexpr const char* FolderName = "Parcelix Own Certificates";
constexpr const char* Suffix = ".cer";

std::string folder()
{
    const std::string home = StoreFiles::dataHome();
    return home.empty() ? std::string() : home + "/" + FolderName;
}

bool isCertificateFileName(const std::string& name)
{
    return name.size() > 4 && name[0] != '.' && name.compare(name.size() - 4, 4, Suffix) == 0;
}

} // namespace

std::u16string folderPath()
{
    return fromUtf8(folder());
}

bool keep(const CertRef& certificate)
{
    const std::string path = folder();
    const std::vector<uint8_t> der = certificate.der();
    const std::string id = certificate.sha256Hex();
    if (path.empty() || der.empty() || id.empty())
        return false;
    // Named by the digest of its bytes: the same certificate always lands in
    // the same file, so keeping it twice changes nothing.
    const std::string file = path + "/" + id + Suffix;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)
        && static_cast<uint64_t>(st.st_size) == der.size())
        return true;
    if (!StoreFiles::ensurePrivateFolder(path).ok())
        return false;
    return StoreFiles::writeFileAtomically(file, der.data(), der.size(), 0600).ok();
}

std::vector<CertRef> all()
{
    std::vector<CertRef> certificates;
    const std::string path = folder();
    DIR* dir = path.empty() ? nullptr : ::opendir(path.c_str());
    if (!dir)
        return certificates;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (isCertificateFileName(entry->d_name))
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (CertRef cert = CertStore::readCertificateFile(fromUtf8(path + "/" + name)).valueOr(CertRef()))
            certificates.push_back(std::move(cert));
    return certificates;
}

} // namespace PxaUtils::EarlierOwnCertificates
