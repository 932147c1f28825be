#pragma once

#include "certstore/CertRef.h"
#include "core/Result.h"

// Declared as in <openssl/cms.h>, which need not be included here.
typedef struct CMS_ContentInfo_st CMS_ContentInfo;

namespace PxaUtils {

class SessionKey;

enum class OwnRecipientResult {
    Opened,        // the key record was recovered into the session key
    NotARecipient, // no RecipientInfo is the user's
    Failed,        // a RecipientInfo names the user, but it could not be opened
};

// Which RecipientInfo opened an envelope, and for which of the user's
// certificates: a signature binds each recipient's certificate, and the one
// that opened the envelope is the one to find there.
struct OwnRecipientMatch {
    // The RecipientInfo's index in the envelope; -1 until one is tried.
    int index = -1;
    // The own or earlier own certificate the RecipientInfo names; none when
    // it was opened by the own subject with the own key (no certificate of
    // the user's at hand names it).
    CertRef certificate;
};

// Opens a decoded envelope as the user. The user's certificates are the own
// certificate (see OwnCertificate, with the own subject preferred) and every
// earlier own certificate (EarlierOwnCertificates). The first RecipientInfo
// that names one of them by issuer (exact DER bytes) and serial number, and
// whose key pair a key file holds, is opened with that private key.
//
// When none does, each RecipientInfo whose issuer has the DER bytes of the own
// certificate's subject is tried with the own key, one at a time: a package
// made for an earlier certificate of the same name and key pair whose copy
// was lost. Only a RecipientInfo that unwraps with that key and yields a key
// record of exactly the expected size counts; anything else is "not a
// recipient".
//
// Every RecipientInfo tried runs the same steps whether its RSA block
// unwraps or not: the key record is then decrypted with a random key instead
// and fails as under any wrong key. Neither the result nor the time taken
// tells whether the padding of a block conformed, which a RecipientInfo made
// up in the user's name could otherwise ask one block at a time. Each
// RecipientInfo is opened on its own
// (CMS_RecipientInfo_decrypt), never by handing CMS_decrypt a key without a
// certificate, which tries every RecipientInfo and, when none unwraps, goes
// on with a random content key rather than failing.
//
// Fails only where the user's key is there but its keeper cannot give it now
// (KeyContainer::isKeyKeeperError: the desktop keyring locked or without the
// secret, a token absent or its PIN refused ...), with that reason.
// `match`, when given, tells which RecipientInfo was opened (or failed).
[[nodiscard]] Result<OwnRecipientResult> openAsOwnRecipient(
    CMS_ContentInfo* message, SessionKey& key, OwnRecipientMatch* match = nullptr);

} // namespace PxaUtils
