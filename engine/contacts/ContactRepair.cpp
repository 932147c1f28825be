#include "contacts/ContactRepair.h"

#include "contacts/ContactListFormat.h"
#include "contacts/DataFolder.h"
#include "contacts/DataLock.h"
#include "contacts/XmlDocumentIo.h"
#include "core/SystemError.h"
#include "core/Utf.h"
#include "certstore/CertStore.h"
#include "certstore/CertificateFile.h"
#include "certstore/StoreFiles.h"
#include "identity/CertificateKey.h"

#include <pugixml.hpp>

#include <cerrno>
#include <ctime>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaUtils {

using namespace ContactListFormat;

namespace {

bool exists(const std::string& path)
{
    // lstat does not follow links, so a dangling link counts as existing and its name is not
    // chosen for a new backup folder. Any failure of the call counts as missing.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Certificates the list can hold: those an import would take, with a name
// that can be shown and matched again and a key packages can be made for.
bool canBeListed(const CertRef& cert)
{
    return CertStore::checkKeyFileCertificate(cert) == CertStore::KeyFileProblem::None;
}

ErrorInfo moveInto(const std::string& from, const std::string& folder)
{
    // A missing source is a success, since moveDataAside may be asked to move a file that was
    // never made.
    if (!exists(from))
        return ErrorInfo();
    const size_t slash = from.rfind('/');
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole of `from` is used as
    // the name.
    const std::string to = folder + "/" + from.substr(slash + 1);
    // rename does not copy: it fails when `folder` lies on another file system, and the source
    // then stays where it is.
    if (::rename(from.c_str(), to.c_str()) != 0)
        return ErrorInfo(lastSystemError(), CategorySystem);
    StoreFiles::syncFolder(folder);
    StoreFiles::stepDone();
    return ErrorInfo();
}

} // namespace

std::u16string quarantineFolderPath()
{
    return dataHomePath() + u"/Parcelix Quarantine";
}

std::u16string newBackupFolderPath()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H%M%S", &local);
    const std::string base = toUtf8(dataHomePath()) + "/Parcelix Backup " + stamp;
    std::string path = base;
    // The first try carries no number: if the base and "base (2)" both exist, the loop ends with
    // "base (3)". Only a name is chosen here; the caller makes the folder.
    for (int n = 2; exists(path); ++n)
        path = base + " (" + std::to_string(n) + ")";
    return fromUtf8(path);
}

ErrorInfo moveDataAside(const std::u16string& listPath, const std::u16string& settingsPath,
    const std::u16string& backupFolder)
{
    const DataLock lock(folderOfPath(listPath));
    if (!lock.held())
        return lock.error();
    const std::string folder = toUtf8(backupFolder);
    ErrorInfo result = StoreFiles::ensurePrivateFolder(folder);
    // The first failure ends the moves: what was moved before it stays in the backup folder, the
    // rest stays in place. If the folder could not be made, nothing is moved.
    for (const std::string& path : { toUtf8(listPath), toUtf8(settingsPath), toUtf8(CertStore::storeFolderPath()) }) {
        if (!result.ok())
            break;
        result = moveInto(path, folder);
    }
    return result;
}

DataCondition repairContactData(const std::u16string& listPath, RepairReport& report)
{
    // Set in place: an ErrorInfo copy drops the reason a parse failure carries.
    ErrorInfo& error = report.failure;
    error = ErrorInfo::success();
    const DataLock lock(folderOfPath(listPath));
    // A data home that cannot be locked cannot be written either: the repair
    // is then made in memory only.
    const bool mayWrite = lock.held();

    std::vector<CertRef> relisted;
    if (mayWrite)
        (void)CertStore::relistUnlisted(relisted, CertStore::relistedProperties);
    for (const CertRef& cert : relisted)
        report.relisted.push_back(CertStore::displayName(cert));
    std::vector<CertRef> certificates;
    error = CertStore::enumerate(certificates);
    if (!error.ok())
        return DataCondition::Unreadable;
    (void)CertStore::unreadableCertificates(report.unreadable);
    // An entry may belong to a file that cannot be read for the moment: then
    // none is taken out, so no contact's details are lost.
    const bool mayDrop = report.unreadable.empty();

    const std::string path = toUtf8(listPath);
    const bool listExists = exists(path);
    pugi::xml_document document;
    if (listExists) {
        const ErrorInfo parsed = loadXmlDocument(listPath, document);
        if (!parsed.ok()) {
            error = parsed;
            error.setMessage(parsed.text()); // a copy does not carry the reason
            return DataCondition::Unreadable;
        }
        const pugi::xml_node element = document.document_element();
        if (element && std::string(element.name()) != RootName) {
            error = ErrorInfo::system(ErrorCode::InvalidData);
            return DataCondition::Unreadable;
        }
    } else if (certificates.empty()) {
        return DataCondition::Sound; // nothing was ever set up
    }
    pugi::xml_node root = document.child(RootName);
    if (!root)
        root = document.append_child(RootName);

    std::set<std::u16string> entryNames;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
        if (const pugi::xml_attribute name = child.attribute(NameAttribute))
            entryNames.insert(fromUtf8(name.value()));

    if (certificates.empty() && mayDrop && mayWrite) {
        if (entryNames.empty()) {
            // An empty list beside an empty store holds nothing: without it
            // the next start is a first run.
            if (listExists && ::unlink(path.c_str()) == 0)
                StoreFiles::stepDone();
            return DataCondition::Sound;
        }
        // Dropping every entry would lose all the details kept about the
        // contacts; keep the file where the user can find it.
        const std::u16string backup = newBackupFolderPath();
        error = StoreFiles::ensurePrivateFolder(toUtf8(backup));
        if (error.ok())
            error = moveInto(path, toUtf8(backup));
        if (!error.ok())
            return DataCondition::Repaired;
        report.listMovedTo = backup + u"/" + listPath.substr(listPath.rfind(u'/') + 1);
        return DataCondition::Repaired;
    }

    std::set<std::u16string> storeNames;
    for (const CertRef& cert : certificates) {
        if (!canBeListed(cert) && mayWrite) {
            std::u16string movedTo;
            report.quarantineFolder = quarantineFolderPath();
            const ErrorInfo moved = CertStore::moveOutOfStore(cert, report.quarantineFolder, movedTo);
            if (moved.ok())
                report.quarantined.push_back(movedTo);
            else
                error = moved;
            continue;
        }
        storeNames.insert(CertStore::displayName(cert));
    }

    bool changed = !listExists;
    for (const CertRef& cert : certificates) {
        if (!canBeListed(cert))
            continue;
        const std::u16string name = CertStore::displayName(cert);
        if (entryNames.count(name))
            continue;
        pugi::xml_node entry = root.append_child(EntryName);
        entry.append_attribute(NameAttribute).set_value(toUtf8(name).c_str());
        for (const char* child : TextChildren)
            (void)entry.append_child(child);
        entryNames.insert(name);
        report.listedAgain.push_back(name);
        changed = true;
    }
    for (pugi::xml_node child = root.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        const pugi::xml_attribute name = child.attribute(NameAttribute);
        if (mayDrop && name && !storeNames.count(fromUtf8(name.value()))) {
            report.dropped.push_back(fromUtf8(name.value()));
            root.remove_child(child);
            changed = true;
        }
        child = next;
    }
    if (changed) {
        const ErrorInfo saved = mayWrite ? saveXmlDocumentResult(document, listPath) : lock.error();
        if (!saved.ok()) {
            // This command goes on with the repaired list; the next one
            // repairs again once the data folder can be written.
            report.unsaved = true;
            report.unsavedList = serializeXmlDocument(document);
            report.saveError = saved;
        }
    }
    return report.empty() && error.ok() ? DataCondition::Sound : DataCondition::Repaired;
}

} // namespace PxaUtils
