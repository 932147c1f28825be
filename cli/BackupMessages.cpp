#include "BackupMessages.h"

#include "Console.h"

#include "SystemReason.h"

#include "core/SystemError.h"
#include "identity/KeyContainer.h"

namespace PxaCli {

std::string backupReadFailure(const PxaUtils::ErrorInfo& result)
{
    using namespace PxaUtils;
    switch (result.code()) {
    case ErrorCode::InvalidPassword: return "the passphrase is wrong, or the backup is damaged";
    case ErrorCode::BadFormat: return "the file is not a key backup, or it is damaged";
    case ErrorCode::NteNoKey: return "the backup holds no private key for its certificate";
    case ErrorCode::NotSupported: return "the backup holds a kind of key Parcelix cannot use (only RSA keys)";
    case ErrorCode::InvalidName: return "the backup's certificate has no name Parcelix can use as a contact name";
    case ErrorCode::AlreadyExists: return "a different key is already kept under the backup's name; it is never replaced";
    default: return reasonOfFile(result);
    }
}

std::string backupWriteFailure(const PxaUtils::ErrorInfo& result)
{
    if (PxaUtils::KeyContainer::isKeyKeeperError(result) || result.code() == PxaUtils::ErrorCode::NteNoKey)
        return printable(result.text());
    return reasonOfFile(result);
}

std::string keyRestoreHint(const PxaUtils::ErrorInfo& error)
{
    if (error.code() != PxaUtils::ErrorCode::KeyringSecretMissing)
        return std::string();
    return "'parcelix-cli restore BACKUP' puts your key back from its backup and keeps your contacts";
}

} // namespace PxaCli
