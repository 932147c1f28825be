#include "InitCommand.h"

#include "identity/KeyContainer.h"

#include "ContactFieldOptions.h"
#include "NewIdentity.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "certstore/CertStore.h"
#include "identity/EarlierOwnCertificates.h"
#include "identity/IdentityCertificate.h"
#include "identity/TokenIdentity.h"
#include "token/Pkcs11Uri.h"

#include <optional>


namespace PxaCli {

using namespace PxaUtils;

std::string InitCommand::name() const { return "init"; }
std::string InitCommand::summary() const { return "create your identity (key pair and certificate) on the first run"; }
std::string InitCommand::synopsis() const
{
    return "NAME [--first-name T] [--last-name T] [--organization T] [--email T] [--comments T]\n"
           "       " + std::string(ProgramName) + " init --token [PKCS11-URI] [NAME] [--pin-fd N] [--first-name T] ...";
}
std::string InitCommand::description() const
{
    return "Creates your identity as Parcelix does on its first run: a key pair and a self-signed\n"
           "certificate for NAME, your own entry in the contact list, and the setting \"OwnerName\".\n"
           "NAME is the name your contacts will know you by (1 to 64 characters). Refused when\n"
           "an identity or contacts already exist.\n"
           "With --token the key stays on a smart card or security token (PKCS#11): the token\n"
           "the URI names (RFC 7512; its module-path or module-name chooses the module), or the\n"
           "one token of the modules p11-kit knows. A certificate on the token whose RSA key\n"
           "(2048 bits or more) is there too becomes your identity, named as the certificate\n"
           "says (NAME may be left out); on a token without one, a new RSA-3072 key pair is\n"
           "made on the token, which never gives the private key out, and the identity\n"
           "certificate for NAME is stored beside it. The PIN is read from the terminal, or\n"
           "from the file descriptor --pin-fd names, never from the standard input.";
}
std::vector<OptionSpec> InitCommand::options() const
{
    std::vector<OptionSpec> specs = contactFieldOptions();
    specs.push_back({ "token", 0, "", false, "keep the key on a smart card or token (PKCS#11)" });
    return specs;
}
size_t InitCommand::minPositionals() const { return 0; }
size_t InitCommand::maxPositionals() const { return 2; }

int InitCommand::execute(const Arguments& args, Console& console)
{
    if (args.has("token"))
        return executeOnToken(args, console);
    if (args.positionals().size() != 1)
        return usageError(console, args.positionals().empty() ? "missing arguments: init " + synopsis()
                                                              : "unexpected argument '" + args.positionals()[1] + "'");
    const std::u16string name = fromUtf8(args.positionals()[0]);
    if (name.empty())
        return usageError(console, "the name must not be empty");

    NewIdentity fresh;
    if (const int status = fresh.prepare(console, "created"); status != ExitSuccess)
        return status;

    Result<CertItem> created = CertStore::createIdentity(name);
    if (!created) {
        if (created.error().is(ErrorCode::InvalidName))
            return fresh.abandon(console, "the name cannot be used for a certificate", "use 1 to 64 characters");
        return fresh.abandon(console, "cannot create the identity certificate: " + printable(created.error().text()));
    }
    const CertItem identity = created.take();

    const ContactFields fields = contactFields(args);
    const ContactRecord own(name, fields.firstName, fields.lastName, fields.organization, fields.comments, fields.email, identity);
    if (const int status = fresh.record(console, own); status != ExitSuccess)
        return status;
    // Packages made for this certificate keep opening even after the identity
    // is made again with a new serial number.
    (void)EarlierOwnCertificates::keep(identity.certificate());

    if (!KeyContainer::isWrapped(name))
        console.warn(unprotectedKeyWarning());
    console.success() << "Created your identity '" << printable(name) << "'.\n"
                  << "certificate SHA-256 fingerprint: " << identity.certificate().sha256Hex() << '\n'
                  // The key pair is the one thing that cannot be made again.
                  << "Back up your key now: '" << ProgramName << " backup FILE' saves it with a passphrase.\n";
    return ExitSuccess;
}

int InitCommand::executeOnToken(const Arguments& args, Console& console)
{
    // The URI is the word that is one; the other is the name.
    std::string uri;
    std::u16string name;
    for (const std::string& word : args.positionals()) {
        if (word.rfind("pkcs11:", 0) == 0 && uri.empty())
            uri = word;
        else if (name.empty())
            name = fromUtf8(word);
        else
            return usageError(console, "unexpected argument '" + word + "'");
    }
    if (!uri.empty() && !Pkcs11Uri::parse(uri))
        return usageError(console, "'" + printable(uri) + "' is not a PKCS#11 URI this program takes (a PIN is never given in one)");

    // One token, or the user says which.
    const Result<std::vector<TokenInfo>> listed = TokenIdentity::tokens(uri);
    if (!listed)
        return console.fail("the smart card or token module cannot be used: " + printable(listed.error().text()));
    const std::vector<TokenInfo>& tokens = listed.value();
    if (tokens.empty()) {
        const std::optional<Pkcs11Uri> named = Pkcs11Uri::parse(uri);
        if (named && !named->token.empty()) {
            setTokenMessageLabel(named->token);
            return console.fail(printable(ErrorInfo(ErrorCode::TokenAbsent, CategorySystem).text()));
        }
        return console.fail("no smart card or token was found", "insert it, or name its module in a PKCS#11 URI");
    }
    if (tokens.size() > 1) {
        std::string list;
        for (const TokenInfo& token : tokens) {
            Pkcs11Uri each = uri.empty() ? Pkcs11Uri() : *Pkcs11Uri::parse(uri);
            each.token = token.label;
            each.serial = token.serial;
            list += "\n  " + each.text();
        }
        return console.fail("several smart cards or tokens were found; name one with its URI:" + list);
    }
    Pkcs11Uri chosen = uri.empty() ? Pkcs11Uri() : *Pkcs11Uri::parse(uri);
    chosen.token = tokens.front().label;
    chosen.serial = tokens.front().serial;

    // Refused before the PIN is asked for; the data home changes only after
    // the login succeeded.
    NewIdentity fresh;
    if (const int status = fresh.check(console, "created"); status != ExitSuccess)
        return status;
    const Result<std::shared_ptr<TokenSession>> session = TokenIdentity::login(chosen.text());
    if (!session)
        return console.fail(printable(session.error().text()));
    if (const int status = fresh.start(console); status != ExitSuccess)
        return status;
    const Result<TokenIdentity::Created> made = TokenIdentity::create(name, chosen.text(), session.value());
    const ErrorInfo& result = made.error();
    const TokenIdentity::Created created = made.valueOr(TokenIdentity::Created());
    const CertItem& identity = created.identity;
    if (!identity.certificate()) {
        if (result.code() == ErrorCode::InvalidName)
            return fresh.abandon(console,
                name.empty() ? "the token holds no certificate to use: give the NAME of the identity to make on it"
                             : "the name cannot be used for the identity on this token",
                name.empty() ? "" : "use 1 to 64 characters, or leave the name out to use the token's certificate");
        if (result.code() == ErrorCode::AlreadyExists)
            return fresh.abandon(console, "a key for this name is already kept in '" + printable(KeyContainer::folderPath()) + "'");
        return fresh.abandon(console, printable(result.text()));
    }

    const ContactFields fields = contactFields(args);
    const ContactRecord own(identity.name(), fields.firstName, fields.lastName, fields.organization, fields.comments,
        fields.email, identity);
    if (const int status = fresh.record(console, own); status != ExitSuccess) {
        // The key stays on the token; the record is made again next time.
        (void)KeyContainer::removeTokenRecord(identity.name());
        return status;
    }
    (void)EarlierOwnCertificates::keep(identity.certificate());

    console.success() << "Created your identity '" << printable(identity.name()) << "' with its key on '"
                      << printable(fromUtf8(chosen.token)) << "'"
                      << (created.generated ? " (a new key pair made on the token)" : "") << ".\n"
                      << "certificate SHA-256 fingerprint: " << identity.certificate().sha256Hex() << '\n';
    return ExitSuccess;
}

} // namespace PxaCli
