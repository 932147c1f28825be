#pragma once

#include "Console.h"

#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"
#include "contacts/XmlConfig.h"

#include <string>
#include <vector>

namespace PxaCli {

// The user's data as the program keeps it: the settings file and the contact
// list in the data folder, and the certificate store. Opening checks, as the
// program's start does, that the contact list and the store agree; where the
// program would offer to reset everything, the command line refuses and says
// why, so that nothing is ever deleted behind the user's back.
class UserData {
public:
    enum class Need {
        Nothing,  // no data yet is fine (init, contacts)
        Contacts, // the contact list must exist
        Identity, // and the user's own contact must be known
    };

    UserData();

    // Opens what exists. On failure prints the reason and returns ExitFailure.
    int open(Console& console, Need need);

    // True when the contact list file or a certificate exists.
    [[nodiscard]] bool exists() const { return m_listExists || m_hasCertificates; }

    [[nodiscard]] const std::vector<PxaUtils::ContactRecord>& records() const { return m_records; }
    // The contact whose name equals "OwnerName"; none when there is no such one.
    [[nodiscard]] const PxaUtils::ContactRecord* owner() const;
    // The contact with exactly this name; none when there is none.
    [[nodiscard]] const PxaUtils::ContactRecord* find(const std::u16string& name) const;
    // The same, printing "no contact is named ..." with a hint when there is none.
    [[nodiscard]] const PxaUtils::ContactRecord* findOrReport(Console& console, const std::u16string& name) const;
    [[nodiscard]] bool isOwner(const PxaUtils::ContactRecord& record) const;

    [[nodiscard]] PxaUtils::XmlConfig& config() { return m_config; }
    [[nodiscard]] PxaUtils::ContactList& contacts() { return m_contacts; }
    [[nodiscard]] const std::u16string& settingsPath() const { return m_settingsPath; }
    [[nodiscard]] const std::u16string& listPath() const { return m_listPath; }

    // Opens the settings file, creating it empty when missing, as the
    // program's start does. False (with the reason printed) when it fails.
    bool openSettings(Console& console);

private:
    std::u16string m_settingsPath;
    std::u16string m_listPath;
    bool m_listExists = false;
    bool m_hasCertificates = false;
    bool m_settingsOpen = false;
    PxaUtils::XmlConfig m_config;
    PxaUtils::ContactList m_contacts;
    std::vector<PxaUtils::ContactRecord> m_records;
    std::u16string m_ownerName;
};

// What a failed contact list change means, for the user.
[[nodiscard]] std::string contactListFailure(const PxaUtils::ErrorInfo& result);

// The hint that tells the user how to make an identity.
[[nodiscard]] std::string initHint();

// Creates an empty file when none exists; true when the file exists afterwards.
bool createEmptyFile(const std::u16string& path);
[[nodiscard]] bool fileExists(const std::u16string& path);

} // namespace PxaCli
