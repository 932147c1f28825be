#include "platform/SystemReason.h"

#include "core/ErrorInfo.h"
#include "core/SystemError.h"

#include <QCoreApplication>

namespace SystemReason {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("SystemReason", text);
}

} // namespace

QString of(const PxaUtils::ErrorInfo& result)
{
    switch (result.code()) {
    case PxaUtils::ErrorCode::AccessDenied: return tr("permission denied");
    case PxaUtils::ErrorCode::DiskFull: return tr("no space left on the device");
    case PxaUtils::ErrorCode::WriteProtect: return tr("the file system is read-only");
    case PxaUtils::ErrorCode::FileNotFound:
    case PxaUtils::ErrorCode::PathNotFound: return tr("there is no such file or folder");
    case PxaUtils::ErrorCode::Directory: return tr("a folder is in its place");
    default: break;
    }
    // The engine's sentence, as the inside of a parenthesis.
    QString text = QString::fromStdU16String(result.text()).trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text.size() > 1 && text.at(0).isUpper() && !text.at(1).isUpper())
        text[0] = text.at(0).toLower();
    return text;
}

} // namespace SystemReason
