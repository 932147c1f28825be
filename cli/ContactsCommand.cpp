#include "ContactsCommand.h"

#include "JsonOutput.h"
#include "UserData.h"

#include "certstore/CertificateValidity.h"
#include "certstore/KeyStrength.h"
#include "core/Utf.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>

namespace PxaCli {

using namespace PxaUtils;

std::string ContactsCommand::name() const { return "contacts"; }
std::string ContactsCommand::summary() const { return "list the contacts"; }
std::string ContactsCommand::synopsis() const { return "[--json]"; }
std::string ContactsCommand::description() const
{
    return "Prints one line per contact, in the order of the contact list, with five fields\n"
           "separated by tabs: the name, '*' for your own contact or '-', the e-mail address\n"
           "('-' when there is none), the SHA-256 fingerprint of the certificate (the same as\n"
           "'sha256sum' of the contact's exported key file) and the certificate's state: 'valid',\n"
           "'expired' or 'not-yet-valid'. Invisible characters in names are shown as <U+XXXX>.\n"
           "With --json one JSON document (see parcelix-cli(1)).";
}
std::vector<OptionSpec> ContactsCommand::options() const { return { jsonOption() }; }
size_t ContactsCommand::minPositionals() const { return 0; }
size_t ContactsCommand::maxPositionals() const { return 0; }

namespace {

const char* validityWord(Validity validity)
{
    switch (validity) {
    case Validity::Valid: return "valid";
    case Validity::Expired: return "expired";
    case Validity::NotYetValid: return "not-yet-valid";
    }
    return "expired";
}

Json contactJson(const ContactRecord& record, bool own, int64_t now)
{
    const CertRef& certificate = record.certItem().certificate();
    int64_t notBefore = 0;
    int64_t notAfter = 0;
    const bool dated = validityPeriod(certificate, notBefore, notAfter);
    return {
        { "name", toUtf8(record.name()) },
        { "own", own },
        { "email", toUtf8(record.email()) },
        { "organization", toUtf8(record.organization()) },
        { "fingerprint", certificate.sha256Hex() },
        { "key_bits", rsaKeyBits(certificate) },
        { "valid_from", dated ? Json(jsonTime(notBefore)) : Json() },
        { "valid_until", dated ? Json(jsonTime(notAfter)) : Json() },
        { "expired", validityAt(certificate, now) != Validity::Valid },
    };
}

// The records in the contact list's order (the store keeps the order of
// adding, which a repair or a replaced certificate changes).
std::vector<ContactRecord> inListOrder(UserData& data)
{
    const std::vector<std::u16string> order = data.contacts().namesInFileOrder();
    const auto position = [&order](const ContactRecord& record) {
        return std::find(order.begin(), order.end(), record.name()) - order.begin();
    };
    std::vector<ContactRecord> records = data.records();
    std::stable_sort(records.begin(), records.end(),
        [&](const ContactRecord& a, const ContactRecord& b) { return position(a) < position(b); });
    return records;
}

} // namespace

int ContactsCommand::execute(const Arguments& args, Console& console)
{
    UserData data;
    if (const int status = data.open(console, UserData::Need::Nothing); status != ExitSuccess)
        return status;
    const auto now = static_cast<int64_t>(std::time(nullptr));
    const std::vector<ContactRecord> records = inListOrder(data);
    if (args.has("json")) {
        Json contacts = Json::array();
        for (const ContactRecord& record : records)
            contacts.push_back(contactJson(record, data.isOwner(record), now));
        return printJson(console, { { "contacts", contacts } });
    }
    for (const ContactRecord& record : records) {
        const std::string email = printable(record.email());
        const CertRef& certificate = record.certItem().certificate();
        console.out() << printable(record.name()) << '\t' << (data.isOwner(record) ? '*' : '-') << '\t'
                      << (email.empty() ? "-" : email) << '\t' << certificate.sha256Hex() << '\t'
                      << validityWord(validityAt(certificate, now)) << '\n';
    }
    return ExitSuccess;
}

} // namespace PxaCli
