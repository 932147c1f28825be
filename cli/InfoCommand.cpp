#include "InfoCommand.h"

#include "JsonOutput.h"
#include "PackageStreams.h"
#include "SignalStop.h"
#include "UserData.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "package/PackageInfo.h"

#include <nlohmann/json.hpp>

namespace PxaCli {

using namespace PxaUtils;

std::string InfoCommand::name() const { return "info"; }
std::string InfoCommand::summary() const { return "show a package's size and recipients, without opening it"; }
std::string InfoCommand::synopsis() const { return "[--json] PACKAGE"; }
std::vector<OptionSpec> InfoCommand::options() const { return { jsonOption() }; }
std::string InfoCommand::description() const
{
    return "Prints the size of the package PACKAGE and who it is made for: one recipient a line,\n"
           "the contact's name when the certificate is among your contacts, else \"unknown\n"
           "recipient\"; then whether you are among them (and so can open it). When you are,\n"
           "it also tells who signed the package and the fingerprint of the signer's key: only\n"
           "the signature is decrypted, not the content, so the signer is \"not yet checked\n"
           "against the content\" (decrypt checks it). Nothing else is decrypted and nothing is\n"
           "written. PACKAGE \"-\" reads the package from the standard input. With --json one\n"
           "JSON document (see parcelix-cli(1)).";
}

namespace {

Json infoJson(const PackageInfo& info)
{
    Json recipients = Json::array();
    for (const PackageRecipient& recipient : info.recipients)
        recipients.push_back({
            { "name", recipient.known ? Json(toUtf8(recipient.name)) : Json() },
            { "fingerprint", recipient.known ? Json(recipient.fingerprint) : Json() },
            { "own", recipient.own },
        });
    Json signature = info.forUser ? signatureJson(info.signature) : Json();
    if (info.forUser && info.signerHidden) {
        signature["state"] = "not-shown";
        signature["text"] = toUtf8(PackageInfo::signerHiddenText());
    }
    return {
        { "size", info.size },
        { "recipients", recipients },
        { "for_you", info.forUser },
        { "signature", signature },
    };
}

} // namespace

int InfoCommand::execute(const Arguments& args, Console& console)
{
    const SignalStop stop;
    PackageSource source;
    if (!source.open(args.positionals()[0], console))
        return ExitFailure;
    const std::string& package = source.path();

    UserData data;
    if (const int status = data.open(console, UserData::Need::Nothing); status != ExitSuccess)
        return status;
    const ContactRecord* owner = data.owner();

    PackageInfo info;
    const ErrorInfo result = PackageInfo::read(fromUtf8(package), owner ? owner->name() : std::u16string(), info);
    if (result.code() == ErrorCode::FileInvalid)
        return console.fail("cannot read the package " + source.shown());
    if (!result.ok())
        return console.fail(source.shown() + " is not a Parcelix package, or it is damaged");

    if (args.has("json"))
        return printJson(console, infoJson(info));
    console.out() << "Size: " << info.size << " bytes\n"
                  << "Recipients (" << info.recipients.size() << "):\n";
    for (const PackageRecipient& recipient : info.recipients)
        console.out() << "  " << (recipient.known ? printable(recipient.name) : std::string("unknown recipient")) << '\n';
    console.out() << (info.forUser ? "You are among the recipients.\n"
                                   : "You are not among the recipients: you cannot open this package.\n");
    if (info.forUser && info.signerHidden) {
        console.out() << "Signature: " << printable(PackageInfo::signerHiddenText()) << '\n';
    } else if (info.forUser) {
        console.out() << "Signature: " << printable(info.signature.text()) << '\n';
        if (info.signature.state != SignatureState::NotSigned) {
            if (info.signature.signingTime)
                console.out() << "Signed on: " << printable(SignatureOutcome::isoLocalTime(*info.signature.signingTime))
                              << '\n';
            console.out() << "Signer's fingerprint: " << printable(info.signature.fingerprint) << '\n';
        }
    }
    return ExitSuccess;
}

} // namespace PxaCli
