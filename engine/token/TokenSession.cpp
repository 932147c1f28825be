#include "token/TokenSession.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "token/TokenPin.h"

#include <algorithm>

namespace PxaUtils {

namespace {

// A fixed-length PKCS#11 string without its blank padding.
std::string padded(const unsigned char* text, size_t size)
{
    std::string value(reinterpret_cast<const char*>(text), size);
    const size_t end = value.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : value.substr(0, end + 1);
}

ErrorInfo failure(uint32_t code)
{
    if (code == ErrorCode::Success)
        return ErrorInfo();
    return ErrorInfo(code, code == ErrorCode::Cancelled ? CategoryCancelled : CategorySystem);
}

TokenInfo describe(CK_SLOT_ID slot, const CK_TOKEN_INFO& token)
{
    TokenInfo info;
    info.slot = slot;
    info.label = padded(token.label, sizeof token.label);
    info.serial = padded(token.serialNumber, sizeof token.serialNumber);
    info.manufacturer = padded(token.manufacturerID, sizeof token.manufacturerID);
    info.model = padded(token.model, sizeof token.model);
    info.flags = token.flags;
    return info;
}

// The wrong-PIN code for what the token's flags say now.
uint32_t wrongPin(const TokenInfo& info)
{
    if (info.pinBlocked())
        return ErrorCode::TokenPinBlocked;
    if (info.finalTry())
        return ErrorCode::TokenPinWrongFinalTry;
    if (info.fewTriesLeft())
        return ErrorCode::TokenPinWrongFewTries;
    return ErrorCode::TokenPinWrong;
}

CK_ATTRIBUTE entry(CK_ATTRIBUTE_TYPE type, const void* value, size_t length)
{
    return CK_ATTRIBUTE {type, const_cast<void*>(value), static_cast<CK_ULONG>(length)};
}

} // namespace

bool TokenInfo::matches(const Pkcs11Uri& uri) const
{
    return (uri.token.empty() || uri.token == label) && (uri.serial.empty() || uri.serial == serial)
        && (uri.manufacturer.empty() || uri.manufacturer == manufacturer) && (uri.model.empty() || uri.model == model);
}

namespace {

// The initialised tokens of `module` that match `uri`, in slot order.
Result<std::vector<TokenInfo>> presentTokens(TokenModule& module, const Pkcs11Uri& uri)
{
    std::vector<TokenInfo> found;
    CK_FUNCTION_LIST* f = module.functions();
    CK_ULONG count = 0;
    if (f->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK)
        return failure(ErrorCode::TokenFailed);
    std::vector<CK_SLOT_ID> slots(count);
    if (count > 0 && f->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK)
        return failure(ErrorCode::TokenFailed);
    slots.resize(count);
    for (const CK_SLOT_ID slot : slots) {
        CK_TOKEN_INFO token {};
        if (f->C_GetTokenInfo(slot, &token) != CKR_OK || !(token.flags & CKF_TOKEN_INITIALIZED))
            continue;
        TokenInfo info = describe(slot, token);
        if (info.matches(uri))
            found.push_back(std::move(info));
    }
    return found;
}

} // namespace

Result<std::vector<TokenInfo>> TokenSession::tokens(const Pkcs11Uri& uri)
{
    const Result<std::shared_ptr<TokenModule>> module = TokenModule::load(TokenModule::modulePathFor(uri));
    if (!module)
        return module.error();
    return presentTokens(*module.value(), uri);
}

Result<std::shared_ptr<TokenSession>> TokenSession::open(const Pkcs11Uri& uri, bool readWrite)
{
    // One load of the module serves the listing and the session.
    Result<std::shared_ptr<TokenModule>> module = TokenModule::load(TokenModule::modulePathFor(uri));
    if (!module)
        return module.error();
    const Result<std::vector<TokenInfo>> listed = presentTokens(*module.value(), uri);
    if (!listed)
        return listed.error();
    const std::vector<TokenInfo>& present = listed.value();
    if (present.empty())
        return failure(ErrorCode::TokenAbsent);
    std::shared_ptr<TokenSession> session(new TokenSession());
    session->m_module = module.take();
    session->m_functions = session->m_module->functions();
    session->m_info = present.front();
    const CK_FLAGS flags = CKF_SERIAL_SESSION | (readWrite ? CKF_RW_SESSION : 0);
    const CK_RV opened
        = session->m_functions->C_OpenSession(session->m_info.slot, flags, nullptr, nullptr, &session->m_session);
    if (opened != CKR_OK) {
        session->m_session = CK_INVALID_HANDLE;
        return failure(opened == CKR_TOKEN_NOT_PRESENT || opened == CKR_SLOT_ID_INVALID || opened == CKR_DEVICE_REMOVED
                ? ErrorCode::TokenAbsent
                : ErrorCode::TokenFailed);
    }
    return session;
}

TokenSession::~TokenSession()
{
    if (m_session == CK_INVALID_HANDLE)
        return;
    if (m_loggedIn)
        (void)m_functions->C_Logout(m_session);
    (void)m_functions->C_CloseSession(m_session);
}

void TokenSession::refreshFlags()
{
    CK_TOKEN_INFO token {};
    if (m_functions->C_GetTokenInfo(m_info.slot, &token) == CKR_OK)
        m_info.flags = token.flags;
}

ErrorInfo TokenSession::login(bool mayAsk)
{
    std::lock_guard lock(m_mutex);
    refreshFlags();
    if (m_loggedIn || !(m_info.flags & CKF_LOGIN_REQUIRED))
        return ErrorInfo();
    if (!mayAsk)
        return failure(ErrorCode::Cancelled);
    if (m_info.pinBlocked())
        return failure(ErrorCode::TokenPinBlocked);
    const std::shared_ptr<TokenPinSource> source = TokenPinSource::installed();
    CK_RV rv = CKR_OK;
    if (m_info.protectedPath()) {
        if (source)
            source->pinPadStarted(m_info.label);
        rv = m_functions->C_Login(m_session, CKU_USER, nullptr, 0);
        if (source)
            source->pinPadFinished();
    } else {
        if (!source)
            return failure(ErrorCode::TokenFailed);
        TokenPin pin;
        const TokenPinRequest request {m_info.label, m_info.fewTriesLeft(), m_info.finalTry()};
        switch (source->pin(request, pin)) {
        case TokenPinSource::Result::Given:
            break;
        case TokenPinSource::Result::Cancelled:
            return failure(ErrorCode::Cancelled);
        case TokenPinSource::Result::Unavailable:
            return failure(ErrorCode::TokenFailed);
        }
        rv = m_functions->C_Login(m_session, CKU_USER,
            reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(pin.text().data())), pin.text().size());
    }
    if (rv == CKR_USER_ALREADY_LOGGED_IN)
        rv = CKR_OK;
    if (rv == CKR_OK) {
        m_loggedIn = true;
        return ErrorInfo();
    }
    refreshFlags();
    switch (rv) {
    case CKR_PIN_INCORRECT:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE:
        return failure(wrongPin(m_info));
    case CKR_PIN_LOCKED:
        return failure(ErrorCode::TokenPinBlocked);
    case CKR_FUNCTION_CANCELED:
        return failure(ErrorCode::Cancelled);
    case CKR_TOKEN_NOT_PRESENT:
    case CKR_DEVICE_REMOVED:
    case CKR_SESSION_HANDLE_INVALID:
        return failure(ErrorCode::TokenAbsent);
    default:
        return failure(ErrorCode::TokenFailed);
    }
}

std::vector<CK_OBJECT_HANDLE> TokenSession::find(CK_OBJECT_CLASS objectClass, const std::vector<unsigned char>& id)
{
    std::vector<CK_ATTRIBUTE> query {entry(CKA_CLASS, &objectClass, sizeof objectClass)};
    if (!id.empty())
        query.push_back(entry(CKA_ID, id.data(), id.size()));
    std::vector<CK_OBJECT_HANDLE> found;
    if (m_functions->C_FindObjectsInit(m_session, query.data(), query.size()) != CKR_OK)
        return found;
    for (;;) {
        CK_OBJECT_HANDLE batch[32];
        CK_ULONG count = 0;
        if (m_functions->C_FindObjects(m_session, batch, 32, &count) != CKR_OK || count == 0)
            break;
        found.insert(found.end(), batch, batch + count);
    }
    (void)m_functions->C_FindObjectsFinal(m_session);
    return found;
}

std::vector<unsigned char> TokenSession::attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type)
{
    CK_ATTRIBUTE query {type, nullptr, 0};
    if (m_functions->C_GetAttributeValue(m_session, object, &query, 1) != CKR_OK
        || query.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return {};
    std::vector<unsigned char> value(query.ulValueLen);
    query.pValue = value.data();
    if (!value.empty() && m_functions->C_GetAttributeValue(m_session, object, &query, 1) != CKR_OK)
        return {};
    value.resize(query.ulValueLen);
    return value;
}

std::vector<TokenCertificate> TokenSession::certificates()
{
    std::lock_guard lock(m_mutex);
    std::vector<TokenCertificate> certificates;
    for (const CK_OBJECT_HANDLE object : find(CKO_CERTIFICATE, {})) {
        TokenCertificate cert;
        cert.der = attribute(object, CKA_VALUE);
        cert.id = attribute(object, CKA_ID);
        const std::vector<unsigned char> label = attribute(object, CKA_LABEL);
        cert.label.assign(label.begin(), label.end());
        if (!cert.der.empty())
            certificates.push_back(std::move(cert));
    }
    return certificates;
}

CK_OBJECT_HANDLE TokenSession::privateKey(const std::vector<unsigned char>& id)
{
    std::lock_guard lock(m_mutex);
    for (const CK_OBJECT_HANDLE key : find(CKO_PRIVATE_KEY, id)) {
        const std::vector<unsigned char> type = attribute(key, CKA_KEY_TYPE);
        CK_KEY_TYPE keyType = 0;
        if (type.size() == sizeof keyType)
            std::copy(type.begin(), type.end(), reinterpret_cast<unsigned char*>(&keyType));
        if (keyType == CKK_RSA)
            return key;
    }
    return CK_INVALID_HANDLE;
}

bool TokenSession::rsaPublicParts(
    CK_OBJECT_HANDLE key, std::vector<unsigned char>& modulus, std::vector<unsigned char>& exponent)
{
    std::lock_guard lock(m_mutex);
    modulus = attribute(key, CKA_MODULUS);
    exponent = attribute(key, CKA_PUBLIC_EXPONENT);
    return !modulus.empty() && !exponent.empty();
}

ErrorInfo TokenSession::generateRsaKeyPair(
    unsigned long bits, const std::vector<unsigned char>& id, const std::string& label, CK_OBJECT_HANDLE& privateKey)
{
    std::lock_guard lock(m_mutex);
    CK_BBOOL yes = CK_TRUE;
    CK_BBOOL no = CK_FALSE;
    CK_ULONG modulusBits = bits;
    const unsigned char exponent[] = {0x01, 0x00, 0x01};
    CK_ATTRIBUTE publicTemplate[] = {
        entry(CKA_TOKEN, &yes, sizeof yes),
        entry(CKA_PRIVATE, &no, sizeof no),
        entry(CKA_ENCRYPT, &yes, sizeof yes),
        entry(CKA_VERIFY, &yes, sizeof yes),
        entry(CKA_WRAP, &yes, sizeof yes),
        entry(CKA_MODULUS_BITS, &modulusBits, sizeof modulusBits),
        entry(CKA_PUBLIC_EXPONENT, exponent, sizeof exponent),
        entry(CKA_ID, id.data(), id.size()),
        entry(CKA_LABEL, label.data(), label.size()),
    };
    // The private half never leaves the token: sensitive (its parts are
    // never shown) and not extractable (it is never wrapped out either).
    CK_ATTRIBUTE privateTemplate[] = {
        entry(CKA_TOKEN, &yes, sizeof yes),
        entry(CKA_PRIVATE, &yes, sizeof yes),
        entry(CKA_SENSITIVE, &yes, sizeof yes),
        entry(CKA_EXTRACTABLE, &no, sizeof no),
        entry(CKA_DECRYPT, &yes, sizeof yes),
        entry(CKA_SIGN, &yes, sizeof yes),
        entry(CKA_UNWRAP, &yes, sizeof yes),
        entry(CKA_ID, id.data(), id.size()),
        entry(CKA_LABEL, label.data(), label.size()),
    };
    CK_MECHANISM mechanism {CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    CK_OBJECT_HANDLE publicKey = CK_INVALID_HANDLE;
    privateKey = CK_INVALID_HANDLE;
    const CK_RV rv = m_functions->C_GenerateKeyPair(m_session, &mechanism, publicTemplate,
        sizeof publicTemplate / sizeof publicTemplate[0], privateTemplate,
        sizeof privateTemplate / sizeof privateTemplate[0], &publicKey, &privateKey);
    if (rv != CKR_OK) {
        privateKey = CK_INVALID_HANDLE;
        return failure(rv == CKR_TOKEN_WRITE_PROTECTED ? ErrorCode::WriteProtect : ErrorCode::TokenFailed);
    }
    return ErrorInfo();
}

bool TokenSession::removeObjects(const std::vector<unsigned char>& id)
{
    if (id.empty())
        return false;
    std::lock_guard lock(m_mutex);
    bool removed = true;
    for (const CK_OBJECT_CLASS objectClass : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY, CKO_CERTIFICATE})
        for (const CK_OBJECT_HANDLE object : find(objectClass, id))
            removed = m_functions->C_DestroyObject(m_session, object) == CKR_OK && removed;
    return removed;
}

bool TokenSession::removeCertificate(const std::vector<unsigned char>& der)
{
    std::lock_guard lock(m_mutex);
    bool removed = true;
    for (const CK_OBJECT_HANDLE object : find(CKO_CERTIFICATE, {}))
        if (attribute(object, CKA_VALUE) == der)
            removed = m_functions->C_DestroyObject(m_session, object) == CKR_OK && removed;
    return removed;
}

ErrorInfo TokenSession::storeCertificate(const std::vector<unsigned char>& der,
    const std::vector<unsigned char>& subject, const std::vector<unsigned char>& issuer,
    const std::vector<unsigned char>& serial, const std::vector<unsigned char>& id, const std::string& label)
{
    std::lock_guard lock(m_mutex);
    CK_OBJECT_CLASS objectClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE type = CKC_X_509;
    CK_BBOOL yes = CK_TRUE;
    CK_BBOOL no = CK_FALSE;
    CK_ATTRIBUTE object[] = {
        entry(CKA_CLASS, &objectClass, sizeof objectClass),
        entry(CKA_CERTIFICATE_TYPE, &type, sizeof type),
        entry(CKA_TOKEN, &yes, sizeof yes),
        entry(CKA_PRIVATE, &no, sizeof no),
        entry(CKA_VALUE, der.data(), der.size()),
        entry(CKA_SUBJECT, subject.data(), subject.size()),
        entry(CKA_ISSUER, issuer.data(), issuer.size()),
        entry(CKA_SERIAL_NUMBER, serial.data(), serial.size()),
        entry(CKA_ID, id.data(), id.size()),
        entry(CKA_LABEL, label.data(), label.size()),
    };
    CK_OBJECT_HANDLE created = CK_INVALID_HANDLE;
    const CK_RV rv
        = m_functions->C_CreateObject(m_session, object, sizeof object / sizeof object[0], &created);
    if (rv != CKR_OK)
        return failure(rv == CKR_TOKEN_WRITE_PROTECTED ? ErrorCode::WriteProtect : ErrorCode::TokenFailed);
    return ErrorInfo();
}

int TokenSession::decrypt(CK_OBJECT_HANDLE key, CK_MECHANISM_TYPE mechanism, const unsigned char* in, size_t length,
    unsigned char* out, size_t room)
{
    return privateOperation(m_functions->C_DecryptInit, m_functions->C_Decrypt, key, mechanism, in, length, out, room);
}

int TokenSession::sign(CK_OBJECT_HANDLE key, CK_MECHANISM_TYPE mechanism, const unsigned char* in, size_t length,
    unsigned char* out, size_t room)
{
    return privateOperation(m_functions->C_SignInit, m_functions->C_Sign, key, mechanism, in, length, out, room);
}

int TokenSession::privateOperation(CK_C_DecryptInit init, CK_C_Decrypt operation, CK_OBJECT_HANDLE key,
    CK_MECHANISM_TYPE mechanism, const unsigned char* in, size_t length, unsigned char* out, size_t room)
{
    std::lock_guard lock(m_mutex);
    CK_MECHANISM chosen {mechanism, nullptr, 0};
    if (init(m_session, &chosen, key) != CKR_OK)
        return -1;
    CK_ULONG produced = room;
    if (operation(m_session, const_cast<unsigned char*>(in), length, out, &produced) != CKR_OK)
        return -1;
    return static_cast<int>(produced);
}

} // namespace PxaUtils
