#pragma once

#include <QString>

// What the update check tells the product's site about this system.
namespace SystemInfo {

// "x64", "x86", "IA64" or "Unknown", from a CPU architecture name as
// QSysInfo::currentCpuArchitecture() gives it.
QString osArchitecture(const QString& cpuArchitecture);
// The kernel's version as major.minor.patch (for example "6.1.0" from
// "6.1.0-18-amd64"); "Unknown" when it does not start with a number.
QString osVersion(const QString& kernelVersion);
// The update page: home + "/update/update.php?osarc=..&osver=..&appver=..".
QString updateAddress(const QString& home, const QString& osarc, const QString& osver, const QString& appver);

} // namespace SystemInfo
