#pragma once

// The user's identity with its key on a smart card or token: choosing the
// token's existing certificate and key (an organisation's card) or making a
// key pair and a self-signed identity certificate on an empty token, and
// opening the key of a key folder's token record for one operation.

#include "certstore/CertItem.h"
#include "core/ErrorInfo.h"
#include "core/Result.h"
#include "identity/PrivateKey.h"
#include "identity/TokenKeyRecord.h"
#include "token/TokenSession.h"

#include <string>
#include <vector>

namespace PxaUtils::TokenIdentity {

// An RSA key on a token that serves as an identity has at least this many bits.
constexpr int MinimumKeyBits = 2048;

// The tokens the URI text names (empty text: every token of the modules
// p11-kit knows). ErrorCode::InvalidParameter for a text that is no PKCS#11
// URI, TokenSession::tokens's errors.
[[nodiscard]] Result<std::vector<TokenInfo>> tokens(const std::string& uriText);

// What creating the identity did.
struct Created {
    CertItem identity;     // the own certificate and the owner's name
    bool generated = false; // a new key pair and certificate were made on the token
};

// Makes the identity of `ownerName` with its key on the first token the URI
// text names, logging in once (TokenPinSource). A certificate on the token
// whose RSA key (MinimumKeyBits or more) is there too becomes the identity;
// `ownerName` may then be empty and the certificate's common name is the
// owner's (a different non-empty name is InvalidName). On a token without
// one, an RSA key pair of KeyContainer::IdentityKeyBits is generated there
// and the self-signed identity certificate stored beside it. The key folder
// then holds the token record for the owner's name. The key container must
// not exist yet (ErrorCode::AlreadyExists). On failure nothing is written to
// the data home: the token's errors (ErrorCode::TokenAbsent,
// ErrorCode::TokenPinWrong ..., ErrorCode::Cancelled) are told as they are.
[[nodiscard]] Result<Created> create(const std::u16string& ownerName, const std::string& uriText);

// The two halves of create, for a caller that checks the data home between
// the login and the writing: a read-write session on the first token the URI
// text names, logged in (the errors as create's) ...
[[nodiscard]] Result<std::shared_ptr<TokenSession>> login(const std::string& uriText);
// ... and the identity made on it.
[[nodiscard]] Result<Created> create(
    const std::u16string& ownerName, const std::string& uriText, const std::shared_ptr<TokenSession>& session);

// The private key a token record names, for one operation: opens the token
// (an absent one waited for as the PIN source offers), logs in and finds the
// key by its id. ErrorCode::TokenAbsent, the login's errors,
// ErrorCode::TokenKeyMissing when the token no longer holds the key or holds
// another one under its id. While a KeyWrappingStore::NoPromptScope lives on
// the calling thread nobody is asked: an absent token is not waited for and a
// token that needs a login gives ErrorCode::Cancelled.
[[nodiscard]] Result<PrivateKey> openKey(const TokenKeyRecord& record);

// Puts `certificate` (a renewed own certificate) on the token a record names
// in place of the certificates kept there under the key's id, so the token
// carries the certificate that is in use. Certificates are public objects:
// no login. TokenAbsent or TokenFailed when it cannot be done.
[[nodiscard]] ErrorInfo storeCertificate(const TokenKeyRecord& record, const CertRef& certificate);

} // namespace PxaUtils::TokenIdentity
