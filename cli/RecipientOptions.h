#pragma once

// The recipients of a new package as encrypt's options name them: -r NAME
// (a contact name, fingerprint or e-mail address), -R FILE (such names one
// per line) and --recipient-cert FILE (a certificate that is not a contact),
// and the checks their keys and certificates must pass before anything is
// encrypted for them.

#include "Arguments.h"
#include "Console.h"

#include "contacts/ContactRecord.h"

#include <deque>
#include <vector>

namespace PxaCli {

class UserData;

// -r, -R, --recipient-cert and --allow-weak-keys.
[[nodiscard]] std::vector<OptionSpec> recipientOptions();

class RecipientOptions {
public:
    // Collects the recipients in the order given, each once. False (with the
    // reason printed and `status` set) when a name matches no contact or
    // several, a file cannot be read, or a certificate is refused.
    bool collect(const Arguments& args, const UserData& data, Console& console, int& status);

    // The recipients; the records of --recipient-cert live in this object.
    [[nodiscard]] const std::vector<const PxaUtils::ContactRecord*>& recipients() const { return m_recipients; }
    void add(const PxaUtils::ContactRecord* record);

private:
    bool addNamed(const std::string& wanted, const UserData& data, Console& console, int& status);
    bool addCertificateFile(const std::string& file, Console& console, int& status);

    std::deque<PxaUtils::ContactRecord> m_fromFiles;
    std::vector<const PxaUtils::ContactRecord*> m_recipients;
};

// The checks of the keys before encrypting: a key under 1024 bits is refused,
// a weak one needs `allowWeak`, a certificate outside its validity period is
// warned about. False with the reason printed when encryption must not go on.
bool checkRecipientKeys(const std::vector<const PxaUtils::ContactRecord*>& recipients, bool allowWeak, Console& console);

} // namespace PxaCli
