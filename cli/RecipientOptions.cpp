#include "RecipientOptions.h"

#include "KeyFileInput.h"
#include "RecipientLookup.h"
#include "SystemReason.h"
#include "UserData.h"

#include "certstore/CertStore.h"
#include "certstore/CertificateValidity.h"
#include "certstore/KeyStrength.h"
#include "contacts/ImportReview.h"
#include "core/Utf.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaCli {

using namespace PxaUtils;

std::vector<OptionSpec> recipientOptions()
{
    return {
        { "recipient", 'r', "NAME", true,
            "a contact who may open the package: a name, a fingerprint (or 16+ of its first hex digits) or an e-mail address (repeatable)" },
        { "recipients-file", 'R', "FILE", true, "the recipients named in FILE, one per line ('#' starts a comment; - for the standard input)" },
        { "recipient-cert", 0, "FILE", true, "encrypt for the certificate in FILE too, without adding it to the contacts" },
        { "allow-weak-keys", 0, "", false, "encrypt for recipients whose keys have 1024 to 2047 bits" },
    };
}

namespace {

constexpr size_t MaxRecipientsFileSize = 1024 * 1024;

// The text of a recipients file, or of the standard input for "-"; false
// with `err` set when it cannot be read or is too large.
bool readRecipientsFile(const std::string& file, std::string& text, int& err)
{
    const bool standardInput = file == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st {};
    if (!standardInput && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return false;
    }
    char buffer[8192];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            err = errno;
            ok = false;
            break;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > MaxRecipientsFileSize) {
            err = EFBIG;
            ok = false;
            break;
        }
    }
    if (!standardInput)
        ::close(fd);
    return ok;
}

std::string recipientShown(const ContactRecord& record)
{
    return "'" + printable(record.name()) + "' (" + record.certItem().certificate().sha256Hex() + ")";
}

} // namespace

void RecipientOptions::add(const ContactRecord* record)
{
    for (const ContactRecord* present : m_recipients)
        if (present == record || present->certItem().certificate().sameCertificate(record->certItem().certificate()))
            return;
    m_recipients.push_back(record);
}

bool RecipientOptions::addNamed(const std::string& wanted, const UserData& data, Console& console, int& status)
{
    const std::vector<const ContactRecord*> found = findRecipients(data.records(), wanted);
    if (found.empty()) {
        status = console.fail("no contact is named '" + printable(wanted) + "', nor has that fingerprint or e-mail address",
            "'" + std::string(ProgramName) + " contacts' lists the names, e-mail addresses and fingerprints");
        return false;
    }
    if (found.size() > 1) {
        std::string list;
        for (const ContactRecord* record : found)
            list += (list.empty() ? "" : ", ") + recipientShown(*record);
        status = console.fail("'" + printable(wanted) + "' matches " + std::to_string(found.size()) + " contacts: " + list,
            "name one of them by its full fingerprint");
        return false;
    }
    add(found.front());
    return true;
}

bool RecipientOptions::addCertificateFile(const std::string& file, Console& console, int& status)
{
    const CertRef certificate = readKeyFileArgument(file, console, status);
    if (!certificate)
        return false;
    const ImportReview review = reviewImport(certificate, static_cast<int64_t>(std::time(nullptr)));
    if (review.refused()) {
        status = console.fail(keyFileShown(file) + ": " + review.refusal);
        return false;
    }
    const std::u16string name = CertStore::displayName(certificate);
    if (!review.lookAlike.empty())
        console.warn(lookAlikeText(name, review.lookAlike));
    m_fromFiles.emplace_back(name, u"", u"", u"", u"", u"", CertItem(certificate, name));
    add(&m_fromFiles.back());
    return true;
}

bool RecipientOptions::collect(const Arguments& args, const UserData& data, Console& console, int& status)
{
    for (const Arguments::Item& item : args.sequence()) {
        if (item.option == "recipient" && !addNamed(item.value, data, console, status))
            return false;
        if (item.option == "recipients-file") {
            std::string text;
            int err = 0;
            if (!readRecipientsFile(item.value, text, err)) {
                status = console.fail("cannot read the recipients file " + keyFileShown(item.value) + ": " + reasonFromErrno(err));
                return false;
            }
            for (const std::string& wanted : recipientsFileNames(text))
                if (!addNamed(wanted, data, console, status))
                    return false;
        }
        if (item.option == "recipient-cert" && !addCertificateFile(item.value, console, status))
            return false;
    }
    return true;
}

bool checkRecipientKeys(const std::vector<const ContactRecord*>& recipients, bool allowWeak, Console& console)
{
    const auto now = static_cast<int64_t>(std::time(nullptr));
    for (const ContactRecord* record : recipients) {
        const CertRef& certificate = record->certItem().certificate();
        const int bits = rsaKeyBits(certificate);
        const std::string who = "'" + printable(record->name()) + "'";
        switch (keyStrength(bits)) {
        case KeyStrength::TooWeak:
            console.fail("the key of " + who + " is too weak (" + std::to_string(bits) + " bits): Parcelix needs at least "
                + std::to_string(MinimumKeyBits) + " bits");
            return false;
        case KeyStrength::Weak:
            if (!allowWeak) {
                console.fail("the key of " + who + " is weak (" + std::to_string(bits)
                        + " bits): others may be able to read what you send to it",
                    "--allow-weak-keys encrypts for it anyway");
                return false;
            }
            console.warn("the key of " + who + " is weak (" + std::to_string(bits) + " bits)");
            break;
        case KeyStrength::Strong: break;
        }
        if (const std::string validity = validityText(certificate, now); !validity.empty())
            console.warn(who + ": " + validity);
    }
    return true;
}

} // namespace PxaCli
