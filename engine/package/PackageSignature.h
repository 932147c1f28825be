#pragma once

// What a package's signature tells about its sender, as one small record that
// every reader of packages fills the same way and every front end shows: who
// signed (matched against the contacts), when the signature says it was made,
// whether the content was checked, and warnings that qualify the outcome.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace PxaUtils {

// What a package's signature tells about its sender.
enum class SignatureState {
    NotSigned,          // the package carries no signature
    SignedByContact,    // signed with the certificate stored for a contact
    SignedByStranger,   // signed with a certificate the contact store does not hold
    SignedWithOtherKey, // the signer's name is a contact's, but the certificate is another one
};

// A circumstance that qualifies a signature outcome; each is shown as a
// sentence of its own after the outcome's sentence.
enum class SignatureWarning {
    SigningTimeInFuture,         // the signing time lies more than 5 minutes ahead of the clock
    SentToCertificateNoLongerKept, // the envelope was opened for a certificate of the user's that is no longer kept
    WeakSignerKey,               // the signer's key has fewer than 2048 bits (signerKeyBits)
    SignerNotValidWhenSigned,    // the signing time lies outside the signer certificate's validity period
};

// The outcome of a package's signature: its state, the signer as the
// included certificate names it, the signing time and the warnings.
struct SignatureOutcome {
    SignatureState state = SignatureState::NotSigned;
    // The name in the included certificate, made as a contact's name is made
    // from a certificate.
    std::u16string signerName;
    // The certificate's SHA-256 fingerprint: 64 lower-case hex digits, the
    // form every command prints and reads.
    std::u16string fingerprint;
    // The size of the signer's RSA key in bits.
    int signerKeyBits = 0;
    // DER of the included certificate; empty when not signed.
    std::vector<uint8_t> signerCertificate;
    // The signing time among the signature's signed attributes, in seconds
    // since 1970-01-01 UTC; none when the signature states none.
    std::optional<int64_t> signingTime;
    // False while only the signature was read (package information): the
    // signer is then not yet checked against the content.
    bool contentChecked = true;
    // In the order they were found; each is told once.
    std::vector<SignatureWarning> warnings;

    // Adds a warning unless it is there already.
    void warn(SignatureWarning warning);

    // The English sentences: the outcome's, then each warning's. Dates are
    // ISO 8601 in local time with the offset from UTC.
    [[nodiscard]] std::u16string text() const;
    // The outcome's own sentence without the warnings.
    [[nodiscard]] std::u16string sentence() const;
    // A warning's sentence (the weak key's names signerKeyBits).
    [[nodiscard]] std::u16string warningText(SignatureWarning warning) const;
    // "2026-12-19T02:40:00+01:00" for a time in seconds since 1970 UTC.
    [[nodiscard]] static std::u16string isoLocalTime(int64_t seconds);
};

// Signing times further ahead of the reader's clock than this are warned of.
constexpr int64_t SigningTimeTolerance = 5 * 60;

} // namespace PxaUtils
