#include "token/TokenModule.h"

#include "core/SystemError.h"

#include <dlfcn.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>

#ifndef PXA_P11_PROXY_MODULE
#define PXA_P11_PROXY_MODULE "p11-kit-proxy.so"
#endif
#ifndef PXA_P11_MODULE_FOLDER
#define PXA_P11_MODULE_FOLDER ""
#endif
#ifndef PXA_P11_MODULE_CONFIG_FOLDER
#define PXA_P11_MODULE_CONFIG_FOLDER "/usr/share/p11-kit/modules"
#endif

namespace PxaUtils {

namespace {

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A module in use now and how many users hold it. Users are counted under
// the registry's lock, so a module is never finalised while another user
// takes it up.
struct LoadedModule {
    TokenModule* module = nullptr;
    size_t users = 0;
};

std::map<std::string, LoadedModule>& registry()
{
    static std::map<std::string, LoadedModule> modules;
    return modules;
}

bool isFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A module path as p11-kit's configuration writes it: relative ones live in
// p11-kit's module folder.
std::string absoluteModule(const std::string& module)
{
    if (module.empty() || module[0] == '/')
        return module;
    const std::string folder = PXA_P11_MODULE_FOLDER;
    return folder.empty() ? module : folder + "/" + module;
}

// The "module:" line of p11-kit's configuration file for the module `name`.
std::string configuredModule(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.')
        return {};
    std::ifstream file(std::string(PXA_P11_MODULE_CONFIG_FOLDER) + "/" + name + ".module");
    std::string line;
    while (std::getline(file, line)) {
        const std::string text = trimmed(line);
        if (text.rfind("module:", 0) == 0)
            return absoluteModule(trimmed(text.substr(7)));
    }
    return {};
}

} // namespace

std::string TokenModule::modulePathFor(const Pkcs11Uri& uri)
{
    if (!uri.modulePath.empty())
        return uri.modulePath;
    if (!uri.moduleName.empty()) {
        if (std::string configured = configuredModule(uri.moduleName); !configured.empty())
            return configured;
        const std::string inFolder = absoluteModule(uri.moduleName + ".so");
        if (uri.moduleName.find('/') == std::string::npos && isFile(inFolder))
            return inFolder;
        // A name nothing knows: loading it fails with the name in the path.
        return uri.moduleName;
    }
    return PXA_P11_PROXY_MODULE;
}

Result<std::shared_ptr<TokenModule>> TokenModule::load(const std::string& path)
{
    const auto fail = [] { return ErrorInfo::system(ErrorCode::TokenFailed); };
    std::lock_guard lock(registryMutex());
    // Each user's handle gives its count back; the last one unloads.
    const auto handle = [&path](TokenModule* module) {
        ++registry()[path].users;
        return std::shared_ptr<TokenModule>(module, [path](TokenModule* held) {
            std::lock_guard release(registryMutex());
            LoadedModule& entry = registry()[path];
            if (--entry.users == 0) {
                registry().erase(path);
                delete held;
            }
        });
    };
    if (const auto used = registry().find(path); used != registry().end() && used->second.module)
        return handle(used->second.module);

    std::unique_ptr<TokenModule> module(new TokenModule());
    module->m_path = path;
    module->m_library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->m_library)
        return fail();
    const auto getFunctionList
        = reinterpret_cast<CK_C_GetFunctionList>(::dlsym(module->m_library, "C_GetFunctionList"));
    if (!getFunctionList || getFunctionList(&module->m_functions) != CKR_OK || !module->m_functions)
        return fail();
    // The module may make threads of its own and must lock with the
    // system's primitives: the engine calls it from more than one thread.
    CK_C_INITIALIZE_ARGS args {};
    args.flags = CKF_OS_LOCKING_OK;
    const CK_RV initialised = module->m_functions->C_Initialize(&args);
    if (initialised != CKR_OK && initialised != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
        // A module whose token store or reader is gone may fail to start
        // (SoftHSM without its token folder): its token is not there.
        return ErrorInfo::system(ErrorCode::TokenAbsent);
    }
    module->m_initialised = initialised == CKR_OK;
    registry()[path].module = module.get();
    return handle(module.release());
}

TokenModule::~TokenModule()
{
    if (m_functions && m_initialised)
        (void)m_functions->C_Finalize(nullptr);
    if (m_library)
        ::dlclose(m_library);
}

} // namespace PxaUtils
