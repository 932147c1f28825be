#include "identity/KeyFileState.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "certstore/StoreFiles.h"
#include "identity/KeyContainer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaUtils {

namespace {

std::string reasonOf(int err)
{
    switch (err) {
    case ENOTDIR: return "the key folder 'Parcelix Keys' is not a folder";
    case EISDIR: return "a folder is in its place";
    default: return StoreFiles::reasonOf(err);
    }
}

// `err` 0: not a regular file.
KeyFileState unreadable(KeyFileState state, int err)
{
    state.condition = KeyFileCondition::Unreadable;
    state.reason = err == 0 ? "not a regular file" : reasonOf(err);
    state.systemError = err;
    return state;
}

} // namespace

KeyFileState inspectKeyFile(const std::u16string& ownerName, X509* ownCertificate)
{
    KeyFileState state;
    state.path = KeyContainer::containerFilePath(ownerName);
    if (ownCertificate && KeyContainer::holdsKeyFor(ownCertificate))
        return state;

    struct stat st {};
    const std::string folder = toUtf8(KeyContainer::folderPath());
    if (::stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            state.condition = KeyFileCondition::Missing;
            return state;
        }
        return unreadable(state, errno);
    }
    if (!S_ISDIR(st.st_mode))
        return unreadable(state, ENOTDIR);

    const std::string path = toUtf8(state.path);
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            state.condition = KeyFileCondition::Missing;
        else
            state = unreadable(state, errno);
        return state;
    }
    if (S_ISDIR(st.st_mode))
        return unreadable(state, EISDIR);
    if (!S_ISREG(st.st_mode))
        return unreadable(state, 0);
    // O_NONBLOCK: the file may have been swapped for a FIFO since the stat.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return unreadable(state, errno);
    ::close(fd);

    // It opens: what it holds is the owner's key pair or it is damaged
    // (cut short, overwritten, or a wrapped file whose clear public key was
    // changed).
    const PublicKey held = KeyContainer::publicKeyOf(state.path);
    const EVP_PKEY* wanted = ownCertificate ? X509_get0_pubkey(ownCertificate) : nullptr;
    if (!held || (wanted && EVP_PKEY_eq(held.get(), wanted) != 1))
        state.condition = KeyFileCondition::Damaged;
    ERR_clear_error();
    return state;
}

KeyFileState keyFileStateAfterLoad(const std::u16string& ownerName, X509* ownCertificate, uint32_t loadErrorCode)
{
    KeyFileState state = inspectKeyFile(ownerName, ownCertificate);
    if (state.condition == KeyFileCondition::Usable && loadErrorCode == ErrorCode::InvalidData)
        state.condition = KeyFileCondition::Damaged;
    return state;
}

std::u16string keyFileMessage(const KeyFileState& state)
{
    const std::u16string named = u"Your key file '" + state.path + u"' ";
    switch (state.condition) {
    case KeyFileCondition::Usable: return {};
    case KeyFileCondition::Missing: return named + u"is missing.";
    case KeyFileCondition::Unreadable: return named + u"cannot be read (" + fromUtf8(state.reason) + u").";
    case KeyFileCondition::Damaged: return named + u"is damaged.";
    }
    return {};
}

} // namespace PxaUtils
