#pragma once

#include "core/ErrorInfo.h"
#include "package/PackageSignature.h"

#include <cstdint>
#include <string>
#include <vector>

namespace PxaUtils {

// What can be told about a package without decrypting anything: its size and
// the recipients its key envelope names, each matched by issuer and serial
// number against the certificate store.
struct PackageRecipient {
    // The contact's name in the store; empty when the store does not hold
    // the certificate.
    std::u16string name;
    bool known = false;
    // The recipient is the user's own certificate (with its private key).
    bool own = false;
    // The stored certificate's SHA-256 fingerprint (64 lower-case hex
    // digits); empty when the store does not hold it.
    std::string fingerprint;
};

struct PackageInfo {
    uint64_t size = 0;
    // In the order of the envelope.
    std::vector<PackageRecipient> recipients;
    // True when the user is among the recipients, so the package would open.
    bool forUser = false;
    // The signer the signature names, matched against the contacts and not
    // yet checked against the content (contentChecked false), when the
    // user's key opens the session key and the package is signed; NotSigned
    // otherwise.
    SignatureOutcome signature;
    // True when the package is signed and for the user, but its signature
    // entry could not be opened or checked here (signature stays NotSigned):
    // only decrypting the package tells more, with signerHiddenText().
    bool signerHidden = false;

    // "The signer is shown when you decrypt the package."
    [[nodiscard]] static std::u16string signerHiddenText();

    // Validates the package at `path` (container header and digest), reads
    // its key envelope (writing nothing anywhere), decodes it and
    // lists its recipients. `ownerName` names the user's own certificate.
    // For a signed package that is for the user, the session key is taken
    // from the envelope and only the signature entry is decrypted: its signer
    // is reported as not yet checked against the content.
    // ErrorCode::FileInvalid when the file cannot be opened; the container's
    // ErrorInfo::damaged() or ErrorCode::NteBadUid for a damaged package;
    // ErrorInfo::damaged() for a container without a readable key envelope. A signature entry that cannot be read, opened
    // or checked is no error: signerHidden tells.
    [[nodiscard]] static ErrorInfo read(const std::u16string& path, const std::u16string& ownerName, PackageInfo& info);
};

} // namespace PxaUtils
