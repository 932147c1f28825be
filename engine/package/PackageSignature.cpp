#include "package/PackageSignature.h"

#include "core/Utf.h"

#include <algorithm>
#include <ctime>
#include <string>

namespace PxaUtils {

void SignatureOutcome::warn(SignatureWarning warning)
{
    if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end())
        warnings.push_back(warning);
}

std::u16string SignatureOutcome::isoLocalTime(int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local {};
    if (!localtime_r(&time, &local))
        return std::u16string();
    char text[40];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0)
        return std::u16string();
    // %z gives +0100; ISO 8601's extended form has +01:00.
    std::string shown(text);
    if (shown.size() >= 5)
        shown.insert(shown.size() - 2, ":");
    return fromUtf8(shown);
}

std::u16string SignatureOutcome::sentence() const
{
    const std::u16string on = signingTime ? u" on " + isoLocalTime(*signingTime) : std::u16string();
    std::u16string text;
    switch (state) {
    case SignatureState::NotSigned:
        return u"This package is not signed: its sender cannot be confirmed.";
    case SignatureState::SignedByContact:
        text = u"Signed by " + signerName + on + u".";
        break;
    case SignatureState::SignedByStranger:
        text = u"Signed by " + signerName + on + u", who is not among your contacts (fingerprint " + fingerprint
            + u").";
        break;
    case SignatureState::SignedWithOtherKey:
        text = u"Signed in the name of your contact " + signerName + on
            + u", but with a key that is not the one stored for that contact (fingerprint " + fingerprint + u").";
        break;
    }
    if (!contentChecked)
        text += u" Not yet checked against the content.";
    return text;
}

std::u16string SignatureOutcome::warningText(SignatureWarning warning) const
{
    switch (warning) {
    case SignatureWarning::SigningTimeInFuture:
        return u"The signing time lies in the future.";
    case SignatureWarning::SentToCertificateNoLongerKept:
        return u"It was sent to a certificate of yours that is no longer kept.";
    case SignatureWarning::WeakSignerKey:
        return u"The signer's key is weak (" + fromUtf8(std::to_string(signerKeyBits)) + u" bits).";
    case SignatureWarning::SignerNotValidWhenSigned:
        return u"The signer's certificate was not valid when it signed.";
    }
    return std::u16string();
}

std::u16string SignatureOutcome::text() const
{
    std::u16string text = sentence();
    for (const SignatureWarning warning : warnings)
        text += u" " + warningText(warning);
    return text;
}

} // namespace PxaUtils
