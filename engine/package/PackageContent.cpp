// A package's content to a writer instead of a folder, as tar -xO does:
// nothing is handed out until the package has been verified, and what is
// handed out is decrypted from a private copy of the verified bytes, so a
// package replaced on disk between the two reads cannot change it.

#include "package/ContentPass.h"

#include "core/SystemError.h"
#include "identity/KeyUseScope.h"

#include <algorithm>

namespace PxaUtils {

bool ContentPass::selects(const std::u16string& storedName)
{
    if (names.empty())
        return true;
    bool selected = false;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::u16string& name = names[i];
        // A folder's name stands for every file under it.
        const bool match = storedName == name
            || (storedName.size() > name.size() && storedName.compare(0, name.size(), name) == 0
                && storedName[name.size()] == u'\\');
        if (match) {
            found[i] = true;
            selected = true;
        }
    }
    return selected;
}

ErrorInfo PackageEngine::namesMissing()
{
    return ErrorInfo(ErrorCode::FileNotFound, CategorySystem);
}

ErrorInfo PackageEngine::writeContent(NativeHandle copy, const std::vector<std::u16string>& names,
    const ContentWriter& writer, std::vector<std::u16string>& missing)
{
    m_signatureOutcome = SignatureOutcome();
    missing.clear();
    if (stopRequested())
        return stoppedResult();
    ContentPass pass;
    pass.copy = copy;
    pass.writer = writer;
    for (std::u16string name : names) {
        std::replace(name.begin(), name.end(), u'/', u'\\');
        while (name.size() > 1 && name.back() == u'\\')
            name.pop_back();
        pass.names.push_back(name);
    }
    pass.found.assign(pass.names.size(), false);
    // A key on a token logs in once for both runs.
    const KeyUseScope keyUse;
    const struct CallbackReset {
        PackageEngine& engine;
        ProgressCallback callback;
        ~CallbackReset() { engine.m_callback = callback; }
    } reset {*this, m_callback};

    ErrorInfo result = readContent(pass);
    if (!result.ok())
        return stopRequested() ? stoppedResult() : result;
    for (size_t i = 0; i < names.size(); ++i)
        if (!pass.found[i])
            missing.push_back(names[i]);
    if (!missing.empty())
        return namesMissing();

    // The second run reads what the first verified; it has nothing new to
    // report, and its signature outcome is the first one's.
    pass.stage = ContentPass::Stage::Write;
    m_callback = nullptr;
    const SignatureOutcome verified = m_signatureOutcome;
    result = readContent(pass);
    m_signatureOutcome = verified;
    if (pass.writeFailed)
        return contentWriteFailed();
    return !result.ok() && stopRequested() ? stoppedResult() : result;
}

ErrorInfo PackageEngine::contentWriteFailed()
{
    return ErrorInfo(ErrorCode::IoDevice, CategorySystem);
}

} // namespace PxaUtils
