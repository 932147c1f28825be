#pragma once

// One session with one smart card or token, from finding it to closing it:
// the token's description and flags, the user's login, the certificates and
// RSA private keys on it, making a key pair and storing a certificate there,
// and the two operations that use the private key (decrypt, sign), which runs
// on the token itself. A session serves one operation of the program and
// logs out when it ends, so a PIN never serves longer than that.

#include "core/ErrorInfo.h"
#include "token/Pkcs11Uri.h"
#include "token/TokenModule.h"

#include <p11-kit/pkcs11.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace PxaUtils {

// A token as its module describes it (strings without their blank padding).
struct TokenInfo {
    std::string label;
    std::string serial;
    std::string manufacturer;
    std::string model;
    CK_SLOT_ID slot = 0;
    CK_FLAGS flags = 0;

    // The reader has a PIN pad of its own and takes the PIN there.
    [[nodiscard]] bool protectedPath() const { return (flags & CKF_PROTECTED_AUTHENTICATION_PATH) != 0; }
    [[nodiscard]] bool fewTriesLeft() const { return (flags & CKF_USER_PIN_COUNT_LOW) != 0; }
    [[nodiscard]] bool finalTry() const { return (flags & CKF_USER_PIN_FINAL_TRY) != 0; }
    [[nodiscard]] bool pinBlocked() const { return (flags & CKF_USER_PIN_LOCKED) != 0; }
    // True when this token is the one `uri` names by its token attributes.
    [[nodiscard]] bool matches(const Pkcs11Uri& uri) const;
};

// A certificate object on a token.
struct TokenCertificate {
    std::vector<unsigned char> id;
    std::string label;
    std::vector<unsigned char> der;
};

class TokenSession {
public:
    ~TokenSession();
    TokenSession(const TokenSession&) = delete;
    TokenSession& operator=(const TokenSession&) = delete;

    // The initialised tokens of the module `uri` names (TokenModule) that
    // match its token attributes, in slot order. ErrorCode::TokenFailed when
    // the module cannot be used (TokenModule::load's errors).
    [[nodiscard]] static Result<std::vector<TokenInfo>> tokens(const Pkcs11Uri& uri);

    // A session on the first token that `uri` names. ErrorCode::TokenAbsent
    // when no such token is present, ErrorCode::TokenFailed when the module or
    // token does not work.
    [[nodiscard]] static Result<std::shared_ptr<TokenSession>> open(const Pkcs11Uri& uri, bool readWrite);

    [[nodiscard]] const TokenInfo& info() const { return m_info; }

    // Logs the user in with the PIN of the installed TokenPinSource, or on
    // the reader's own PIN pad. TokenPinWrong (with the tries the token's
    // flags say are left), TokenPinBlocked, Cancelled, or TokenFailed when no
    // PIN can be asked for. A token that needs no login is fine as it is.
    // With `mayAsk` false nobody is asked (no PIN source, no PIN pad): a
    // token that needs a login gives Cancelled.
    [[nodiscard]] ErrorInfo login(bool mayAsk = true);

    // The certificates on the token.
    [[nodiscard]] std::vector<TokenCertificate> certificates();
    // The RSA private key whose CKA_ID is `id`; CK_INVALID_HANDLE when none.
    [[nodiscard]] CK_OBJECT_HANDLE privateKey(const std::vector<unsigned char>& id);
    // The modulus and public exponent of an RSA key on the token.
    [[nodiscard]] bool rsaPublicParts(
        CK_OBJECT_HANDLE key, std::vector<unsigned char>& modulus, std::vector<unsigned char>& exponent);

    // Generates an RSA key pair of `bits` on the token, with `id` and
    // `label`; the private half is sensitive and never extractable.
    [[nodiscard]] ErrorInfo generateRsaKeyPair(unsigned long bits, const std::vector<unsigned char>& id,
        const std::string& label, CK_OBJECT_HANDLE& privateKey);
    // Removes every object whose CKA_ID is `id` (a key pair whose identity
    // could not be completed); false when one could not be removed.
    bool removeObjects(const std::vector<unsigned char>& id);
    // Removes the certificate objects whose value is `der`.
    bool removeCertificate(const std::vector<unsigned char>& der);
    // Stores an X.509 certificate (DER) on the token with `id` and `label`.
    [[nodiscard]] ErrorInfo storeCertificate(const std::vector<unsigned char>& der,
        const std::vector<unsigned char>& subject, const std::vector<unsigned char>& issuer,
        const std::vector<unsigned char>& serial, const std::vector<unsigned char>& id, const std::string& label);

    // One private-key operation on the token; the output's length on
    // success, -1 on failure. `out` has room for the modulus's length.
    [[nodiscard]] int decrypt(CK_OBJECT_HANDLE key, CK_MECHANISM_TYPE mechanism, const unsigned char* in,
        size_t length, unsigned char* out, size_t room);
    [[nodiscard]] int sign(CK_OBJECT_HANDLE key, CK_MECHANISM_TYPE mechanism, const unsigned char* in,
        size_t length, unsigned char* out, size_t room);

private:
    TokenSession() = default;

    // The handles of the objects of class `objectClass` (and `id` when not
    // empty).
    [[nodiscard]] std::vector<CK_OBJECT_HANDLE> find(CK_OBJECT_CLASS objectClass, const std::vector<unsigned char>& id);
    // One attribute's value; empty when the object has none or hides it.
    [[nodiscard]] std::vector<unsigned char> attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type);
    // The flags as the token tells them now (they change after a failed login).
    void refreshFlags();
    // One private-key operation through an init and a one-part call of the
    // same form (C_DecryptInit and C_Decrypt, C_SignInit and C_Sign).
    [[nodiscard]] int privateOperation(CK_C_DecryptInit init, CK_C_Decrypt operation, CK_OBJECT_HANDLE key,
        CK_MECHANISM_TYPE mechanism, const unsigned char* in, size_t length, unsigned char* out, size_t room);

    std::shared_ptr<TokenModule> m_module;
    CK_FUNCTION_LIST* m_functions = nullptr;
    CK_SESSION_HANDLE m_session = CK_INVALID_HANDLE;
    TokenInfo m_info;
    bool m_loggedIn = false;
    // A PKCS#11 session must not be used by two threads at once.
    std::mutex m_mutex;
};

} // namespace PxaUtils
