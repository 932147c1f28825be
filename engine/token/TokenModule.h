#pragma once

// A PKCS#11 module loaded into the process: the shared library that speaks to
// smart cards or tokens (p11-kit's proxy, OpenSC, SoftHSM ...). A module is
// loaded only while a token is in use and initialised once however many users
// it has at a time, since PKCS#11 allows one C_Initialize per process: the
// last user's release finalises and unloads it, so the next use sees the
// readers and tokens as they are then.

#include "core/ErrorInfo.h"
#include "core/Result.h"
#include "token/Pkcs11Uri.h"

#include <p11-kit/pkcs11.h>

#include <memory>
#include <string>

namespace PxaUtils {

class TokenModule {
public:
    ~TokenModule();
    TokenModule(const TokenModule&) = delete;
    TokenModule& operator=(const TokenModule&) = delete;

    // The module a URI names: its module-path, else its module-name looked up
    // in p11-kit's module configuration (then in p11-kit's module folder),
    // else p11-kit's proxy, which reaches every module the user configured.
    [[nodiscard]] static std::string modulePathFor(const Pkcs11Uri& uri);

    // The loaded and initialised module at `path`, shared with the other
    // users it has now. ErrorCode::TokenFailed when it cannot be loaded,
    // ErrorCode::TokenAbsent when it does not initialise (a module whose
    // token store or reader is gone may fail to start).
    [[nodiscard]] static Result<std::shared_ptr<TokenModule>> load(const std::string& path);

    [[nodiscard]] CK_FUNCTION_LIST* functions() const { return m_functions; }
    [[nodiscard]] const std::string& path() const { return m_path; }

private:
    TokenModule() = default;

    std::string m_path;
    void* m_library = nullptr;
    CK_FUNCTION_LIST* m_functions = nullptr;
    // False when another part of the process had initialised the module
    // already: finalising is then left to it.
    bool m_initialised = false;
};

} // namespace PxaUtils
