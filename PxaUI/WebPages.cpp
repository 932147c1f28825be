#include "WebPages.h"

#include "AppConstants.h"
#include "platform/ChildProcess.h"
#include "platform/ShellServices.h"
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrl>

namespace WebPages {

void openManual()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    QString path = programFolder + QLatin1Char('/') + QLatin1String(AppConstants::HelpFileName);
    const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../share/parcelix/")
                                              + QLatin1String(AppConstants::HelpFileName));
    if (!QFileInfo::exists(path) && QFileInfo::exists(installed))
        path = installed;
    ShellServices::openDocument(QDir::toNativeSeparators(path));
}

void openUpdateCheck()
{
    const QString url = SystemInfo::updateAddress(QLatin1String(AppConstants::HomeAddress),
                                                  SystemInfo::osArchitecture(QSysInfo::currentCpuArchitecture()),
                                                  SystemInfo::osVersion(QSysInfo::kernelVersion()),
                                                  QLatin1String(AppConstants::Version));
    ChildProcess::openUrl(QUrl(url));
}

void openSupport()
{
    ChildProcess::openUrl(QUrl(QLatin1String(AppConstants::HomeAddress) + QStringLiteral("/files/support.html")));
}

} // namespace WebPages
