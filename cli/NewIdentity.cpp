#include "NewIdentity.h"

#include "core/Utf.h"
#include "identity/KeyContainer.h"
#include "contacts/ContactRecord.h"
#include "contacts/XmlConfig.h"

#include <unistd.h>
#include <vector>

namespace PxaCli {

using namespace PxaUtils;

int NewIdentity::prepare(Console& console, const std::string& doing)
{
    if (const int status = check(console, doing); status != ExitSuccess)
        return status;
    return start(console);
}

int NewIdentity::check(Console& console, const std::string& doing)
{
    m_lock.emplace(folderOfPath(m_data.listPath()));
    if (!m_lock->held())
        return console.fail("cannot lock the data folder: " + printable(m_lock->error().text()));
    if (const int status = m_data.open(console, UserData::Need::Nothing); status != ExitSuccess)
        return status;
    if (m_data.exists()) {
        if (const ContactRecord* owner = m_data.owner())
            return console.fail("your identity already exists: '" + printable(owner->name()) + "'");
        return console.fail("Parcelix already holds contacts; an identity cannot be " + doing + " beside them");
    }
    return ExitSuccess;
}

int NewIdentity::start(Console& console)
{
    if (!m_data.openSettings(console))
        return ExitFailure;
    if (!m_data.config().hasRoot())
        return console.fail("the settings file cannot be written, so the identity could not be recorded");

    const std::u16string& listPath = m_data.listPath();
    if (!createEmptyFile(listPath))
        return console.fail("cannot create the contact list '" + printable(listPath) + "'");
    std::vector<ContactRecord> none;
    const ErrorInfo result = m_data.contacts().load(none, listPath);
    if (!result.ok())
        return abandon(console, "cannot open the new contact list: " + printable(result.text()));
    return ExitSuccess;
}

int NewIdentity::abandon(Console& console, const std::string& message, const std::string& hint)
{
    // The setting is cleared only if this object wrote it. Both cleanups ignore their own errors
    // so that the caller's message is the one reported.
    if (m_ownerNamed)
        (void)m_data.config().setString(ConfigKey::OwnerName, u"");
    ::unlink(toUtf8(m_data.listPath()).c_str());
    return console.fail(message, hint);
}

int NewIdentity::nameOwner(Console& console, const std::u16string& name)
{
    // Named before the contact exists: a process stopped after this point
    // leaves an owner's name that the next init or restore simply writes
    // again, and one stopped later leaves the contact already marked as own.
    if (!m_data.config().setString(ConfigKey::OwnerName, name))
        return abandon(console, "cannot save the setting \"OwnerName\" in '" + printable(m_data.settingsPath()) + "'");
    m_ownerNamed = true;
    return ExitSuccess;
}

int NewIdentity::record(Console& console, const ContactRecord& own, const std::function<void()>& undoAdd)
{
    if (!m_ownerNamed) {
        if (const int status = nameOwner(console, own.name()); status != ExitSuccess)
            return status;
    }
    const ErrorInfo result = m_data.contacts().add(own);
    if (!result.ok()) {
        if (undoAdd)
            undoAdd();
        return abandon(console, "cannot add your contact: " + contactListFailure(result));
    }
    return ExitSuccess;
}

std::string unprotectedKeyWarning()
{
    return "your private key is stored unprotected in '" + printable(PxaUtils::KeyContainer::folderPath())
        + "', because no keyring was found (a desktop keyring guards it where one runs; '" + ProgramName
        + " protect-key' moves it there later)";
}

} // namespace PxaCli
