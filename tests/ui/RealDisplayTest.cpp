#include "support/PreparedHome.h"
#include "support/PrivateSessionBus.h"
#include "support/VirtualDisplay.h"

#include "contacts/XmlConfig.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <ctime>
#include <memory>

// The real program on a real X server (Xvfb) under a real window manager
// (Openbox), driven with xdotool as a user's keyboard would: the menus open
// by their mnemonics and Ctrl+Q quits, in English and in German, and a
// second start brings the running window back from its minimised state
// instead of opening another. Skipped where Xvfb, xdotool or Openbox is
// missing.
class RealDisplayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PreparedHome> m_home;
    std::unique_ptr<VirtualDisplay> m_display;
    PrivateSessionBus m_bus;
    QProcess m_windowManager;

    // Runs an X tool on the test's display; its output, trimmed.
    QString tool(const QString& program, const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(m_display->environment());
        process.start(program, arguments);
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    QString xdotool(const QStringList& arguments) const { return tool(QStringLiteral("xdotool"), arguments); }

    // The visible windows whose title matches `title` (a regular expression).
    QStringList windowsNamed(const QString& title) const
    {
        const QString found = xdotool({"search", "--onlyvisible", "--name", title});
        return found.isEmpty() ? QStringList() : found.split(QLatin1Char('\n'));
    }
    QString waitForWindow(const QString& title) const
    {
        QStringList found;
        (void)QTest::qWaitFor([&] { return !(found = windowsNamed(title)).isEmpty(); }, 30000);
        return found.value(0);
    }
    // "Normal" or "Iconic", as the window manager keeps the window's state.
    QString windowState(const QString& window) const
    {
        const QString state = tool(QStringLiteral("xprop"), {"-id", window, "WM_STATE"});
        const qsizetype at = state.indexOf(QLatin1String("window state: "));
        return at < 0 ? QString() : state.mid(at + 14).section(QLatin1Char('\n'), 0, 0).trimmed();
    }

    QProcessEnvironment environment(const QString& language) const
    {
        QProcessEnvironment environment = m_display->environment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", m_bus.address());
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            environment.remove(name);
        environment.insert("LANG", language);
        return environment;
    }
    std::unique_ptr<QProcess> start(const QString& language, const QStringList& arguments = {},
                                    const QString& startupId = {}) const
    {
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment env = environment(language);
        if (!startupId.isEmpty())
            env.insert("DESKTOP_STARTUP_ID", startupId);
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(PXA_GUI_PATH, arguments);
        return program;
    }
    static bool ends(QProcess& program)
    {
        // Already ended while the test waited for something else, or ends now.
        const bool ended = program.state() == QProcess::NotRunning || program.waitForFinished(30000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        return ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    }
    // Types `keys` (xdotool key names) into the window that has the focus.
    void type(const QStringList& keys) const
    {
        for (const QString& key : keys) {
            xdotool({"key", "--clearmodifiers", key});
            QTest::qWait(300);
        }
    }

private slots:
    void initTestCase()
    {
        for (const char* needed : {"Xvfb", "xdotool", "xprop", "openbox"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(needed)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(needed))));
        }
        m_display = std::make_unique<VirtualDisplay>();
        if (!m_display->isValid())
            QSKIP("Xvfb did not start");
        QVERIFY2(m_bus.isValid(), "dbus-daemon did not start");
        // The program's data home (Alice's identity) reaches it through the
        // environment the display hands on.
        m_home = std::make_unique<PreparedHome>(PreparedHome::WithIdentity);
        QVERIFY(m_home->isValid());
        // The private bus starts a desktop keyring on demand; the offer to
        // protect the key with it counts as answered, so no question stands
        // in front of the window.
        PxaUtils::XmlConfig settings;
        QVERIFY(settings.load(m_home->settingsFile().toStdU16String()).ok());
        QVERIFY(settings.setBool(PxaUtils::ConfigKey::KeyringProtectionOffered, true));
        m_windowManager.setProcessEnvironment(m_display->environment());
        m_windowManager.setStandardErrorFile(QProcess::nullDevice());
        m_windowManager.start(QStringLiteral("openbox"), {"--sm-disable"});
        QVERIFY(m_windowManager.waitForStarted());
        QVERIFY(QTest::qWaitFor(
            [&] { return tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"); }, 20000));
    }

    void cleanupTestCase()
    {
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.terminate();
            m_windowManager.waitForFinished(5000);
        }
    }

    // Each menu by its mnemonic, then an item of it by its own: the dialog
    // it opens shows, Escape closes it; Ctrl+Q ends the program.
    void menusOpenByTheirMnemonicsAndCtrlQQuits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("menuKeys");
        QTest::addColumn<QStringList>("itemKeys");
        QTest::addColumn<QStringList>("dialogs");
        QTest::newRow("English") << "en_US.UTF-8" << QStringList{"alt+a", "alt+k", "alt+h"}
                                 << QStringList{"o", "o", "a"}
                                 << QStringList{"^Options$", "^Open Package File$", "^About Parcelix$"};
        QTest::newRow("German") << "de_DE.UTF-8" << QStringList{"alt+a", "alt+k", "alt+h"}
                                << QStringList{"e", "f", "b"}
                                << QStringList{"^Einstellungen$", "^Paketdatei .+ffnen$", "^.+ber Parcelix$"};
    }
    void menusOpenByTheirMnemonicsAndCtrlQQuits()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, menuKeys);
        QFETCH(QStringList, itemKeys);
        QFETCH(QStringList, dialogs);
        const std::unique_ptr<QProcess> program = start(language);
        const QString window = waitForWindow("^Parcelix$");
        QVERIFY2(!window.isEmpty(), "the window did not show");
        xdotool({"windowactivate", "--sync", window});
        for (qsizetype i = 0; i < menuKeys.size(); ++i) {
            type({menuKeys[i], itemKeys[i]});
            QVERIFY2(!waitForWindow(dialogs[i]).isEmpty(), qPrintable(menuKeys[i] + " " + itemKeys[i]));
            type({"Escape"});
            QVERIFY(QTest::qWaitFor([&] { return windowsNamed(dialogs[i]).isEmpty(); }, 10000));
            xdotool({"windowactivate", "--sync", window});
        }
        type({"ctrl+q"});
        QVERIFY(ends(*program));
    }

    // A second start, as from a launcher (with the click's time in its
    // startup id), brings the minimised window back and ends; a start at
    // login while one runs ends and leaves the window as it was.
    void aSecondStartBringsBackTheRunningWindow()
    {
        const std::unique_ptr<QProcess> program = start("en_US.UTF-8");
        const QString window = waitForWindow("^Parcelix$");
        QVERIFY2(!window.isEmpty(), "the window did not show");
        xdotool({"windowminimize", "--sync", window});
        QTRY_COMPARE(windowState(window), QStringLiteral("Iconic"));

        const std::unique_ptr<QProcess> atLogin = start("en_US.UTF-8", {"--autostart"});
        QVERIFY(ends(*atLogin));
        QTest::qWait(500);
        QCOMPARE(windowState(window), QStringLiteral("Iconic"));

        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The X server's clock: milliseconds of the monotonic clock, in 32 bits.
        const quint32 time = static_cast<quint32>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
        const std::unique_ptr<QProcess> again = start("en_US.UTF-8", {}, QStringLiteral("launcher-1_TIME%1").arg(time));
        QVERIFY(ends(*again));
        QTRY_COMPARE(windowState(window), QStringLiteral("Normal"));
        QTRY_COMPARE(xdotool({"getactivewindow"}), window);
        QCOMPARE(windowsNamed("^Parcelix$"), QStringList{window});

        type({"ctrl+q"});
        QVERIFY(ends(*program));
    }
};

QTEST_MAIN(RealDisplayTest)
#include "RealDisplayTest.moc"
