#include "platform/MapiMail.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The mail component against a stand-in xdg-email on PATH that records the
// arguments it was started with, one per line.
class MailTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_log = m_dir.filePath(QStringLiteral("args.log"));
        QFile::remove(m_log);
        m_oldPath = qgetenv("PATH");
    }
    void cleanup() { qputenv("PATH", m_oldPath); }

    void packageForThreeRecipients()
    {
        installStandIn();
        MapiMail mail(0, 0, 9);
        QVERIFY(mail.loadMapi());
        mail.addRecipient(QStringLiteral("Ann Smith"), QStringLiteral("ann@example.org"));
        mail.addRecipient(QStringLiteral("Bob Brown"), QString());
        mail.addRecipient(QStringLiteral("Zoë Ångström"), QStringLiteral("zoe@example.org"));
        mail.setSubject(QStringLiteral("Emailing: Bericht für Zoë.pxa"));
        mail.setBody(QStringLiteral(" "));
        mail.addAttachment(QStringLiteral("/tmp/out dir/Bericht für Zoë.pxa"), QStringLiteral("Bericht für Zoë.pxa"));
        QCOMPARE(mail.send(), MapiMail::Success);
        const QStringList expected{QStringLiteral("--utf8"),
                                   QStringLiteral("--subject"), QStringLiteral("Emailing: Bericht für Zoë.pxa"),
                                   QStringLiteral("--body"), QStringLiteral(" "),
                                   QStringLiteral("--attach"), QStringLiteral("/tmp/out dir/Bericht für Zoë.pxa"),
                                   QStringLiteral("ann@example.org"), QStringLiteral("zoe@example.org")};
        QCOMPARE(recordedArguments(), expected);
        // Nothing was lost on the way: the texts are kept as UTF-8.
        QCOMPARE(QString::fromStdString(mail.recipients().at(2).name), QStringLiteral("Zoë Ångström"));
    }

    void nothingStartsWithoutMailProgram()
    {
        qputenv("PATH", m_dir.filePath(QStringLiteral("empty")).toUtf8());
        MapiMail mail(0, 0, 9);
        QVERIFY(!mail.loadMapi());
        QCOMPARE(mail.send(), MapiMail::Failure);
        QTest::qWait(200);
        QVERIFY(!QFile::exists(m_log));
    }

private:
    void installStandIn()
    {
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile script(bin + QStringLiteral("/xdg-email"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + m_log.toUtf8() + ".part\"\n"
                     "mv \"" + m_log.toUtf8() + ".part\" \"" + m_log.toUtf8() + "\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", bin.toUtf8() + ":" + m_oldPath);
    }
    QStringList recordedArguments()
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_log), 10000); }();
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QTemporaryDir m_dir;
    QString m_log;
    QByteArray m_oldPath;
};

QTEST_GUILESS_MAIN(MailTest)
#include "MailTest.moc"
