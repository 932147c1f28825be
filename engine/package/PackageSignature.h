#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PxaUtils {

// What a package's signature tells about its sender.
enum class SignatureState {
    NotSigned,          // the package carries no signature
    SignedByContact,    // signed with the certificate stored for a contact
    SignedByStranger,   // signed with a certificate the contact store does not hold
    SignedWithOtherKey, // the signer's name is a contact's, but the certificate is another one
    NotYetChecked,      // the signer named in the signature, before the content was checked
};

// The outcome of a package's signature: its state and the signer as the
// included certificate names it.
struct SignatureOutcome {
    SignatureState state = SignatureState::NotSigned;
    // The name in the included certificate, made as a contact's name is made
    // from a certificate.
    std::u16string signerName;
    // The certificate's SHA-256 fingerprint in upper-case hexadecimal, in
    // groups of four digits separated by spaces.
    std::u16string fingerprint;
    // DER of the included certificate; empty when not signed.
    std::vector<uint8_t> signerCertificate;

    // The English sentence for the state.
    [[nodiscard]] std::u16string text() const;
};

} // namespace PxaUtils
