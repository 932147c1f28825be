#pragma once

#include <QString>

#include <atomic>

// The application's fixed names and addresses, one definition each.
namespace AppConstants {

inline constexpr char ProductName[] = "Parcelix";
inline constexpr char Version[] = "1.0";
inline constexpr char SettingsFileName[] = "PxaCfg.xml";
inline constexpr char ContactsFileName[] = "RecipientsList.xml";
inline constexpr char PackageSuffix[] = "pxa";
inline constexpr char ContactKeySuffix[] = "pxak";
// The manual: an HTML file installed beside the executable (or under the
// install prefix's share folder).
inline constexpr char HelpFileName[] = "Parcelix.html";
inline constexpr char AutostartSwitch[] = "--autostart";

inline constexpr char HomeAddress[] = "https://www.parcelix.org";
inline constexpr char SupportAddress[] = "support@parcelix.org";
inline constexpr char CrashUploadAddress[] = "https://www.parcelix.org/tools/crashrpt.php";
inline constexpr char CrashReportSubject[] = "Parcelix Crash Report.";

// The installer looks for this lock to learn that the program runs.
inline constexpr char InstallerLockName[] = "ParcelixSetup_7C1E5A2B-94D3-4F60-8B1A-3E2D5C7F9A14";

// The product's name as the window shows it (message titles, the tray).
[[nodiscard]] inline QString productName()
{
    return QLatin1String(ProductName);
}

// The folder of the settings and contacts files, with a trailing '/':
// the per-user data location followed by "Parcelix/". Created when missing.
[[nodiscard]] QString dataFolderPath();
[[nodiscard]] QString settingsFilePath();
[[nodiscard]] QString contactsFilePath();

} // namespace AppConstants

// The stop request shared by the window (which writes it) and the package
// worker (which reads it at every report).
using StopFlag = std::atomic_bool;
