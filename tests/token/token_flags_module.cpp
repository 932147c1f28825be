// A PKCS#11 module for tests that forwards every call to a real one
// (SoftHSM2) and makes its tokens report states SoftHSM cannot show: a reader
// with its own PIN pad, a PIN with only one try left, a blocked PIN.
//
//   PXA_TEST_TOKEN_TARGET   the module to forward to
//   PXA_TEST_TOKEN_FLAGS    token flags added to what C_GetTokenInfo reports
//                           (a number, read at every call)
//   PXA_TEST_TOKEN_PAD_PIN  the PIN "typed on the PIN pad": a login without a
//                           PIN logs in with it while the pad flag is set
//   PXA_TEST_TOKEN_PAD_MS   how long the typing takes (milliseconds)
//
// With CKF_USER_PIN_LOCKED added every login fails with CKR_PIN_LOCKED, as a
// blocked card answers.

#include <p11-kit/pkcs11.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

CK_FUNCTION_LIST forwarded {};
CK_FUNCTION_LIST* target = nullptr;

CK_FLAGS addedFlags()
{
    const char* text = std::getenv("PXA_TEST_TOKEN_FLAGS");
    return text ? static_cast<CK_FLAGS>(std::strtoul(text, nullptr, 0)) : 0;
}

CK_RV getTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO* info)
{
    const CK_RV rv = target->C_GetTokenInfo(slot, info);
    if (rv == CKR_OK)
        info->flags |= addedFlags();
    return rv;
}

CK_RV login(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR* pin, CK_ULONG length)
{
    const CK_FLAGS flags = addedFlags();
    if (flags & CKF_USER_PIN_LOCKED)
        return CKR_PIN_LOCKED;
    if ((flags & CKF_PROTECTED_AUTHENTICATION_PATH) && !pin) {
        const char* typed = std::getenv("PXA_TEST_TOKEN_PAD_PIN");
        if (!typed)
            return CKR_FUNCTION_CANCELED;
        if (const char* typing = std::getenv("PXA_TEST_TOKEN_PAD_MS"))
            ::usleep(static_cast<useconds_t>(std::strtoul(typing, nullptr, 10) * 1000));
        return target->C_Login(session, user, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(typed)),
            static_cast<CK_ULONG>(std::strlen(typed)));
    }
    return target->C_Login(session, user, pin, length);
}

} // namespace

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list)
{
    if (!list)
        return CKR_ARGUMENTS_BAD;
    if (!target) {
        const char* path = std::getenv("PXA_TEST_TOKEN_TARGET");
        void* library = path ? ::dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
        const auto get = library ? reinterpret_cast<CK_C_GetFunctionList>(::dlsym(library, "C_GetFunctionList")) : nullptr;
        if (!get || get(&target) != CKR_OK || !target)
            return CKR_GENERAL_ERROR;
        forwarded = *target;
        forwarded.C_GetFunctionList = C_GetFunctionList;
        forwarded.C_GetTokenInfo = getTokenInfo;
        forwarded.C_Login = login;
    }
    *list = &forwarded;
    return CKR_OK;
}
