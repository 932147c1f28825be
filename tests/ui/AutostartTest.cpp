/*
 * Checks the login entry from quoting to removal. The configuration folder is redirected to a
 * temporary one before the tests run, so the entry is written there. Quoting is tried alone
 * against a table, then again inside a complete desktop file that is written, read back and
 * deleted.
 */
#include "platform/Autostart.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The autostart entry: its Exec line must start exactly the given program,
// whatever its path holds.
class AutostartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Set before the first test so that entryPath() resolves below m_config, which
        // entryCreatedAndRemoved relies on.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/parcelix" << R"("/usr/bin/parcelix")";
        // Two layers of escaping add up: the quoted argument turns " into \", and the string value
        // then doubles that backslash, giving \\". A single backslash thus ends up as four. A
        // percent sign is doubled because it would otherwise start a field code.
        QTest::newRow("space and quote") << R"(/opt/My "Apps"/parcelix)" << R"("/opt/My \\"Apps\\"/parcelix")";
        QTest::newRow("dollar, backtick") << "/a$b`c/p" << R"("/a\\$b\\`c/p")";
        QTest::newRow("backslash") << R"(/a\b/p)" << R"("/a\\\\b/p")";
        QTest::newRow("percent") << "/a%f/p" << R"("/a%%f/p")";
    }
    void quoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(Autostart::quoteExecArgument(path), exec);
    }

    void entryCreatedAndRemoved()
    {
        const QString exe = QStringLiteral(R"(/home/ann/My "Tools"/parcelix)");
        QVERIFY(Autostart::setRunAtLogin(true, exe));
        const QString path = m_config.filePath(QStringLiteral("autostart/Parcelix.desktop"));
        QCOMPARE(Autostart::entryPath(), path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        f.close();
        QVERIFY(text.contains(QStringLiteral("\nExec=\"/home/ann/My \\\\\"Tools\\\\\"/parcelix\" --autostart\n")));
        // Inert once the program is gone, and started after the panel.
        for (const char* line : {"\nTryExec=/home/ann/My \"Tools\"/parcelix\n", "\nX-GNOME-Autostart-Delay=5\n",
                                 "\nX-KDE-autostart-after=panel\n"})
            QVERIFY2(text.contains(QLatin1String(line)), line);
        QCOMPARE(Autostart::escapeStringValue(QStringLiteral(" /a\\b\nc")), QStringLiteral("\\s/a\\\\b\\nc"));
        // Where the validator is not installed this check is skipped and the test still passes.
        if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
            QCOMPARE(QProcess::execute(QStringLiteral("desktop-file-validate"), {path}), 0);

        QVERIFY(Autostart::setRunAtLogin(false, exe));
        QVERIFY(!QFile::exists(path));
        QVERIFY(Autostart::setRunAtLogin(false, exe)); // removing what is not there is fine
    }

private:
    QTemporaryDir m_config;
};

QTEST_GUILESS_MAIN(AutostartTest)
#include "AutostartTest.moc"
