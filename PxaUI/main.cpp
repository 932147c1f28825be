#include "CommandLine.h"
#include "CrashReports.h"
#include "MainWindow.h"
#include "identity/TokenPrompts.h"
#include "platform/ActivationToken.h"
#include "platform/CrashReporter.h"
#include "platform/KeyringWait.h"
#include "platform/SingleInstance.h"
#include "platform/Translations.h"
#include "StartOptions.h"

#include "SecretServiceStore.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What a start does while another Parcelix runs: its files to encrypt, its
// package or key file go to the running window, which comes to the front;
// a start without them only brings it back; a start at login ends quietly.
// False when the running window did not answer: this start comes up itself.
bool handOver(const CommandLine& commandLine, const QString& activationToken)
{
    if (commandLine.autostart)
        return true;
    if (!commandLine.filesToEncrypt.isEmpty()) {
        if (!SingleInstance::handToRunningInstance(commandLine.filesToEncrypt))
            return false;
        // The files are there: coming to the front is a courtesy, and this
        // start must not come up with them a second time.
        (void)SingleInstance::activateRunningInstance(activationToken);
        return true;
    }
    if (commandLine.hasFile)
        return SingleInstance::openInRunningInstance(QFileInfo(commandLine.filePath).absoluteFilePath(),
                                                     activationToken);
    return SingleInstance::activateRunningInstance(activationToken);
}

} // namespace

int main(int argc, char** argv)
{
    // The window holds private keys in memory (opening packages, backups,
    // the first run): no core dump may write one to disk, and no other
    // process of the user may read this one's memory. Done before anything
    // else, whether or not the crash reporter below can be set up.
    CrashReporter::disableCoreDumps();

    // The options that answer at once, before Qt looks for a display.
    const StartOptions::Parsed options = StartOptions::parse(std::vector<std::string>(argv, argv + argc));
    switch (options.action) {
    case StartOptions::Action::Help:
        std::fputs(StartOptions::helpText().c_str(), stdout);
        return 0;
    case StartOptions::Action::Version:
        std::fputs(StartOptions::versionText().c_str(), stdout);
        return 0;
    case StartOptions::Action::UsageError:
        std::fprintf(stderr, "parcelix: unknown option '%s'\n%s", options.badOption.c_str(),
                     StartOptions::helpText().c_str());
        return 2;
    case StartOptions::Action::Start:
        break;
    }
    if (StartOptions::lacksGraphicalSession(options.platform, std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                            std::getenv("WAYLAND_DISPLAY"))) {
        std::fprintf(stderr, "%s\n", StartOptions::NoSessionMessage);
        return 1;
    }

    // First of all, so that a crash anywhere after this leaves a report.
    CrashReports::install();
    // Wrapped private keys find their secrets in the desktop keyring.
    PxaSecretService::installSecretServiceStore();

    // Before Qt's X11 platform takes it out of the environment: a start that
    // hands over passes it to the running window.
    const QString activationToken = ActivationToken::ofThisStart();

    int exitCode = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QLatin1String(AppConstants::ProductName));
        QApplication::setApplicationVersion(QLatin1String(AppConstants::Version));
        QApplication::setDesktopFileName(QStringLiteral("parcelix"));
        // The window in the user's language, before any of it is built.
        Translations::install();
        // Keyring calls of the window's thread wait without freezing it.
        KeyringWait::install();
        // A key on a smart card or token asks for its PIN in a dialog.
        TokenPrompts::install();
        // The window's slots follow the on_<name> pattern without all being
        // connected by name; Qt would warn about each of them at start.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qmetaobject.connectslotsbyname=false"));
        // A start while Parcelix runs hands over to the running window.
        SingleInstance instance;
        const bool anotherRuns = instance.registerOnBus() == SingleInstance::Registration::Queued;
        if (anotherRuns && handOver(CommandLine::parse(QApplication::arguments()), activationToken)) {
            CrashReporter::uninstall();
            return 0;
        }
        {
            MainWindow window;
            if (!window.startAbandoned()) {
                instance.deliverTo([&window] { return window.readyForFiles(); },
                                   [&window](const QStringList& paths) { window.addFilesToEncrypt(paths); });
                instance.openWith([&window] { return window.readyToOpen(); },
                                  [&window](const QString& path) { (void)window.openNamedFile(path); },
                                  [&window](const QString& token) { window.bringToFront(token); });
                window.show();
                CrashReports::offerWaiting(&window);
                exitCode = app.exec();
            }
            CrashReporter::uninstall();
        }
    }
    return exitCode;
}
