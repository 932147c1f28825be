#include "RenewCommand.h"

#include "UserData.h"

#include "certstore/CertificateFile.h"
#include "certstore/CertificateValidity.h"
#include "core/Utf.h"
#include "identity/EarlierOwnCertificates.h"
#include "identity/OwnCertificateRenewal.h"

#include <ctime>
#include <unistd.h>

namespace PxaCli {

using namespace PxaUtils;

std::string RenewCommand::name() const { return "renew"; }
std::string RenewCommand::summary() const { return "renew your own certificate for the same key pair"; }
std::string RenewCommand::synopsis() const { return "[--export FILE]"; }
std::string RenewCommand::description() const
{
    return "Makes a new self-signed certificate for your key pair (a new serial number, valid\n"
           "for five years from now) in place of your current one, which is kept among your\n"
           "earlier certificates, so every package made for it still opens. Contacts who import\n"
           "the new key file keep your details. --export FILE writes the new key file as 'export'\n"
           "does (\"-\" for the standard output), ready to be sent.";
}
std::vector<OptionSpec> RenewCommand::options() const
{
    return { { "export", 0, "FILE", false, "write the new key file to FILE (- for the standard output)" } };
}
size_t RenewCommand::minPositionals() const { return 0; }
size_t RenewCommand::maxPositionals() const { return 0; }

int RenewCommand::execute(const Arguments& args, Console& console)
{
    const std::string exportTo = args.value("export");
    if (args.has("export") && exportTo.empty())
        return usageError(console, "--export needs a FILE");
    if (exportTo == "-" && ::isatty(STDOUT_FILENO) == 1)
        return usageError(console, "the standard output is a terminal: redirect it, or give --export FILE");
    UserData data;
    if (const int status = data.open(console, UserData::Need::Identity); status != ExitSuccess)
        return status;
    const ContactRecord* owner = data.owner();
    const CertRef current = owner->certItem().certificate();

    Result<CertRef> renewal = OwnCertificateRenewal::renew(current, owner->name(), static_cast<int64_t>(std::time(nullptr)));
    if (!renewal)
        return console.fail("cannot renew your certificate: " + printable(renewal.error().text()));
    const CertRef renewed = renewal.take();
    (void)EarlierOwnCertificates::keep(renewed);

    int64_t notBefore = 0;
    int64_t notAfter = 0;
    (void)validityPeriod(renewed, notBefore, notAfter);
    if (exportTo == "-") {
        console.setOutCarriesData(true);
        const std::vector<uint8_t> der = renewed.der();
        console.out().write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
        if (const int status = console.finish(ExitSuccess); status != ExitSuccess)
            return status;
    } else if (!exportTo.empty()) {
        const std::u16string path = ContactRecord::keyFilePath(fromUtf8(exportTo));
        if (!CertStore::writeCertificateFile(renewed, path).ok())
            return console.fail("your certificate was renewed, but the key file '" + printable(path) + "' cannot be written",
                "'" + std::string(ProgramName) + " export NAME FILE' writes it");
        console.success() << "Wrote the new key file '" << printable(path) << "'.\n";
    }
    console.success() << "Renewed your certificate '" << printable(owner->name()) << "' (same key, valid until "
                      << formatDate(notAfter) << ").\n"
                      << "certificate SHA-256 fingerprint: " << renewed.sha256Hex() << '\n'
                      << "Send your contacts the new key file ('" << ProgramName << " export NAME FILE').\n";
    return ExitSuccess;
}

} // namespace PxaCli
