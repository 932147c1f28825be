#include "UserData.h"

#include "SystemReason.h"

#include "contacts/ContactRepair.h"
#include "contacts/DataFolder.h"
#include "contacts/DataLock.h"
#include "contacts/OwnerName.h"
#include "core/SystemError.h"
#include "core/Utf.h"
#include "certstore/CertStore.h"
#include "identity/KeyFileState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaCli {

using namespace PxaUtils;

std::string initHint()
{
    return "create your identity first with '" + std::string(ProgramName) + " init NAME'";
}

std::string contactListFailure(const ErrorInfo& result)
{
    switch (result.code()) {
    case 0: return "the contact list file cannot be saved";
    case ErrorCode::InvalidParameter: return "the certificate store refused the certificate";
    case ErrorCode::CannotMake: return "the certificate cannot be deleted from the certificate store";
    case ErrorCode::NotFound: return "the contact list has no entry with that name";
    case ErrorCode::AccessDenied: return "it is your own contact";
    case ErrorCode::InvalidDatatype: return "the contact list file cannot be read";
    default: return reasonFromResult(result);
    }
}

bool fileExists(const std::u16string& path)
{
    // stat follows symbolic links, so a link to a regular file counts as a file, while a folder, a
    // dangling link or an unreachable path gives false.
    struct stat st {};
    return ::stat(toUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool createEmptyFile(const std::u16string& path)
{
    // Without O_TRUNC an existing file keeps its content, so the call does no harm if another
    // process created the file in the meantime. A new one is readable and writable by its owner
    // only.
    const int fd = ::open(toUtf8(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

UserData::UserData()
{
    // The file names are appended directly, so the folder path has to end with its separator.
    const std::u16string folder = dataFolderPath();
    m_settingsPath = folder + u"PxaCfg.xml";
    m_listPath = folder + u"RecipientsList.xml";
}

const ContactRecord* UserData::findOrReport(Console& console, const std::u16string& name) const
{
    const ContactRecord* record = find(name);
    if (!record)
        console.fail("no contact is named '" + printable(name) + "'",
            "'" + std::string(ProgramName) + " contacts' lists the names");
    return record;
}

bool UserData::openSettings(Console& console)
{
    // A second call returns at once. The flag is set only after a successful load, so a failed
    // attempt can be repeated.
    if (m_settingsOpen)
        return true;
    if (!fileExists(m_settingsPath) && !createEmptyFile(m_settingsPath)) {
        console.fail("cannot create the settings file '" + printable(m_settingsPath) + "'");
        return false;
    }
    const ErrorInfo loaded = m_config.load(m_settingsPath);
    if (!loaded.ok()) {
        console.fail("cannot read the settings file '" + printable(m_settingsPath) + "': " + printable(loaded.text()));
        return false;
    }
    // Like the program, go on with default settings when the file does not
    // parse; they cannot be saved, and the user's own contact is then unknown.
    if (!m_config.hasRoot())
        console.warn("the settings file '" + printable(m_settingsPath) + "' cannot be read (" + printable(loaded.text()) + ")");
    m_settingsOpen = true;
    // The owner is whoever holds the private key (or, while it cannot be
    // read, whose certificate is kept as an own one); a lost or wrong
    // "OwnerName" is corrected here.
    m_ownerName = repairOwnerName(m_config);
    return true;
}

namespace {

// The repair's report as warnings, one line for each thing it did; one line
// only when nothing of it could be saved.
void reportRepair(Console& console, const RepairReport& report, const std::u16string& folder)
{
    for (const CertStore::UnreadableCertificate& file : report.unreadable)
        console.warn("the certificate file '" + printable(file.path) + "' cannot be read (" + printable(file.reason)
            + "); its contact stays in the contact list and is listed again once the file can be read");
    if (report.unsaved) {
        console.warn("the data folder '" + printable(folder) + "' cannot be written (" + reasonFromResult(report.saveError)
            + "): the contact list was repaired for this command only, and the repair was not saved");
        return;
    }
    for (const std::u16string& name : report.relisted)
        console.warn("repaired: the certificate store's index had lost the certificate of '" + printable(name)
            + "', which is listed in the store again");
    for (const std::u16string& name : report.listedAgain)
        console.warn("repaired: the contact '" + printable(name)
            + "' was missing from the contact list and is listed again");
    for (const std::u16string& name : report.dropped)
        console.warn("repaired: the contact list entry '" + printable(name)
            + "' had no certificate any more and was taken out of the list");
    for (const std::u16string& file : report.quarantined)
        console.warn("repaired: a certificate whose name cannot be shown was moved out of the store to '"
            + printable(file) + "'");
    if (!report.listMovedTo.empty())
        console.warn("repaired: the certificate store holds none of the contact list's certificates; the list was moved to '"
            + printable(report.listMovedTo) + "'");
}

std::string unreadableHint()
{
    return "start Parcelix: it offers to move the unreadable data aside into a backup folder, keeping your key";
}

} // namespace

int UserData::open(Console& console, Need need)
{
    // Repair and load see the data as one change left it.
    const DataLock lock(folderOfPath(m_listPath));
    RepairReport report;
    const DataCondition condition = repairContactData(m_listPath, report);
    if (condition == DataCondition::Unreadable)
        return console.fail("the contact list '" + printable(m_listPath) + "' or the certificate store cannot be read ("
                + printable(report.failure.text()) + ")",
            unreadableHint());
    reportRepair(console, report, folderOfPath(m_listPath));

    std::vector<CertRef> certificates;
    (void)CertStore::enumerate(certificates);
    m_hasCertificates = !certificates.empty();
    m_listExists = fileExists(m_listPath) || report.unsaved;

    if (!m_listExists && !m_hasCertificates) {
        if (need == Need::Nothing)
            return ExitSuccess;
        return console.fail("there is no identity and no contact yet", initHint());
    }

    if (!openSettings(console))
        return ExitFailure;

    ErrorInfo result;
    if (report.unsaved)
        result = m_contacts.loadText(m_records, m_listPath, report.unsavedList);
    else
        result = m_contacts.load(m_records, m_listPath);
    if (!result.ok()) {
        return console.fail("the contact list '" + printable(m_listPath) + "' does not match the certificate store ("
                + printable(result.text()) + ")",
            unreadableHint());
    }
    if (need == Need::Identity && !owner())
        return console.fail("your own contact is not known (no contact matches the setting \"OwnerName\")", initHint());
    if (const ContactRecord* own = owner()) {
        // The owner stays the owner while the key cannot be read; what is
        // wrong with it is said on every command, and those that need the
        // key stop here.
        const KeyFileState key = inspectKeyFile(own->name(), own->certItem().certificate().x509());
        if (key.condition != KeyFileCondition::Usable) {
            if (need == Need::Identity)
                return console.fail(printable(keyFileMessage(key)), printable(KeyFileRemedy));
            console.warn(printable(keyFileMessage(key)) + " " + printable(KeyFileRemedy));
        }
    }
    return ExitSuccess;
}

const ContactRecord* UserData::owner() const
{
    if (m_ownerName.empty())
        return nullptr;
    return find(m_ownerName);
}

// Compares names exactly, including case, and returns the first match. The pointer refers to an
// element of m_records, so it must not outlive this object or a reload of the list.
const ContactRecord* UserData::find(const std::u16string& name) const
{
    for (const ContactRecord& record : m_records)
        if (record.name() == name)
            return &record;
    return nullptr;
}

bool UserData::isOwner(const ContactRecord& record) const
{
    // The empty check keeps a record with an empty name from passing as the owner while the owner
    // is unknown.
    return !m_ownerName.empty() && record.name() == m_ownerName;
}

} // namespace PxaCli
