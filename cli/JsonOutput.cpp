#include "JsonOutput.h"

#include "core/Utf.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>

namespace PxaCli {

OptionSpec jsonOption()
{
    return { "json", 0, "", false, "print one JSON document (see parcelix-cli(1) for its fields)" };
}

int printJson(Console& console, const Json& document)
{
    console.out() << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    return console.finish(ExitSuccess);
}

std::string jsonTime(int64_t when)
{
    const time_t seconds = static_cast<time_t>(when);
    struct tm parts = {};
    if (!gmtime_r(&seconds, &parts))
        return {};
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

namespace {

const char* stateWord(PxaUtils::SignatureState state)
{
    switch (state) {
    case PxaUtils::SignatureState::NotSigned: return "not-signed";
    case PxaUtils::SignatureState::SignedByContact: return "contact";
    case PxaUtils::SignatureState::SignedByStranger: return "stranger";
    case PxaUtils::SignatureState::SignedWithOtherKey: return "other-key";
    }
    return "not-signed";
}

} // namespace

Json signatureJson(const PxaUtils::SignatureOutcome& outcome)
{
    using PxaUtils::toUtf8;
    const bool isSigned = outcome.state != PxaUtils::SignatureState::NotSigned;
    Json warnings = Json::array();
    for (const PxaUtils::SignatureWarning warning : outcome.warnings)
        warnings.push_back(toUtf8(outcome.warningText(warning)));
    return {
        { "state", stateWord(outcome.state) },
        { "signer", isSigned ? Json(toUtf8(outcome.signerName)) : Json() },
        { "fingerprint", isSigned ? Json(toUtf8(outcome.fingerprint)) : Json() },
        { "key_bits", isSigned ? Json(outcome.signerKeyBits) : Json() },
        { "signed_at", outcome.signingTime ? Json(jsonTime(*outcome.signingTime)) : Json() },
        { "content_checked", isSigned && outcome.contentChecked },
        { "warnings", warnings },
        { "text", toUtf8(outcome.text()) },
    };
}

} // namespace PxaCli
