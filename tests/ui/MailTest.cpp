/*
 * Drives MapiMail from the address check through to the started mail program and compares what
 * arrives there. Around each test, init() and cleanup() set up and drop a MailStandIn in the
 * shared folder m_dir, whose recorded call the tests read after waitForCall(). Some tests change
 * state of the whole process, namely PATH, the desktop variables or the core limit, and put it
 * back because the tests after them run in the same process.
 */
#include "platform/CrashReporter.h"
#include "platform/MapiMail.h"
#include "support/MailStandIn.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

#include <sys/prctl.h>
#include <sys/resource.h>

// The mail component: which addresses reach the mail program and how, what
// a stand-in xdg-email on PATH is started with, and one run of the real
// xdg-email that hands the message to a stand-in mailto handler.
class MailTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_standIn = std::make_unique<MailStandIn>(m_dir.path());
        m_standIn->reset();
    }
    void cleanup() { m_standIn.reset(); }

    void packageForThreeRecipients()
    {
        // The spaces and non-ASCII letters in folder and file name would expose a path that is
        // split or wrongly encoded on its way to the mail program.
        const QString attachment = m_dir.filePath(QStringLiteral("out dir/Bericht für Zoë.pxa"));
        QDir().mkpath(QFileInfo(attachment).absolutePath());
        QFile(attachment).open(QIODevice::WriteOnly);
        MapiMail mail(0, 0, 9);
        QVERIFY(mail.loadMapi());
        QVERIFY(mail.addRecipient(QStringLiteral("Ann Smith"), QStringLiteral("ann@example.org")));
        // A refused recipient does not spoil the message: send() below still succeeds with the
        // other two.
        QVERIFY(!mail.addRecipient(QStringLiteral("Bob Brown"), QString()));
        QVERIFY(mail.addRecipient(QStringLiteral("Zoë Ångström"), QStringLiteral("zoë@example.org")));
        mail.setSubject(QStringLiteral("Emailing: Bericht für Zoë.pxa"));
        mail.setBody(QStringLiteral(" "));
        mail.addAttachment(attachment, QStringLiteral("Bericht für Zoë.pxa"));
        QCOMPARE(mail.send(), MapiMail::Success);
        QVERIFY(m_standIn->waitForCall());
        // Each option and value is an argument of its own. Only the recipients are
        // percent-encoded, joined by a comma in one URI: ë is the UTF-8 bytes C3 AB and becomes
        // %C3%AB, while subject and path stay as they are.
        const QStringList expected{QStringLiteral("--utf8"),
                                   QStringLiteral("--subject"), QStringLiteral("Emailing: Bericht für Zoë.pxa"),
                                   QStringLiteral("--body"), QStringLiteral(" "),
                                   QStringLiteral("--attach"), attachment,
                                   QStringLiteral("mailto:ann@example.org,zo%C3%AB@example.org")};
        QCOMPARE(m_standIn->arguments(), expected);
        QVERIFY(m_standIn->attachmentsFound());
        // The recipient without an address is left out, and known as such.
        QCOMPARE(mail.leftOut().size(), size_t(1));
        QCOMPARE(QString::fromStdString(mail.leftOut().front().name), QStringLiteral("Bob Brown"));
        // Refused recipients take no place in recipients(): Zoë was added third but has index 1.
        QCOMPARE(QString::fromStdString(mail.recipients().at(1).name), QStringLiteral("Zoë Ångström"));
    }

    // Only well-formed addresses reach the mail program: anything else makes
    // xdg-email refuse the whole call, or adds fields to the message.
    void addressesAreCheckedBeforeTheMailProgram_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("uri"); // empty: left out
        QTest::newRow("plain") << "ann@example.org" << "mailto:ann@example.org";
        // The plus sign is encoded as %2B, while dots and the @ stay readable.
        QTest::newRow("plus and dots") << "ann.b+x@mail.example.org" << "mailto:ann.b%2Bx@mail.example.org";
        QTest::newRow("non-ASCII, UTF-8 encoded") << "zoë@exämple.org" << "mailto:zo%C3%AB@ex%C3%A4mple.org";
        QTest::newRow("slash and hash encoded") << "a/b#c@x.org" << "mailto:a%2Fb%23c@x.org";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no @") << "ann.example.org" << "";
        QTest::newRow("two @") << "ann@b@example.org" << "";
        QTest::newRow("nothing before @") << "@example.org" << "";
        QTest::newRow("nothing after @") << "ann@" << "";
        QTest::newRow("leading dash") << "-ann@example.org" << "";
        QTest::newRow("space") << "ann smith@example.org" << "";
        QTest::newRow("tab") << "ann\t@example.org" << "";
        // The hex escape ends at the @, which is no hex digit, so the character is 0x01.
        QTest::newRow("control character") << "ann\x01@example.org" << "";
        QTest::newRow("mailto with fields") << "mailto:x@y?attach=/etc/passwd&cc=eve@evil.org" << "";
        QTest::newRow("query") << "ann@example.org?cc=eve@evil.org" << "";
        QTest::newRow("ampersand") << "ann&bob@example.org" << "";
        QTest::newRow("percent") << "ann%40evil.org@example.org" << "";
        QTest::newRow("angle brackets") << "<ann@example.org>" << "";
    }
    void addressesAreCheckedBeforeTheMailProgram()
    {
        QFETCH(QString, address);
        QFETCH(QString, uri);
        // The uri column gives both expectations: text means accepted, empty means refused. The
        // static check, addRecipient(), mailtoUri(), leftOut() and arguments() must all agree with
        // it.
        QCOMPARE(MapiMail::isWellFormedAddress(address), !uri.isEmpty());
        MapiMail mail(0, 0, 9);
        QCOMPARE(mail.addRecipient(QStringLiteral("Someone"), address), !uri.isEmpty());
        QCOMPARE(mail.mailtoUri(), uri);
        QCOMPARE(mail.leftOut().size(), size_t(uri.isEmpty() ? 1 : 0));
        // With the only address refused there must be no mailto argument at all, not even a bare
        // "mailto:".
        const QStringList mailto = mail.arguments().filter(QRegularExpression(QStringLiteral("^mailto:")));
        QCOMPARE(mailto, uri.isEmpty() ? QStringList() : QStringList{uri});
    }

    void nothingStartsWithoutMailProgram()
    {
        const QByteArray path = qgetenv("PATH");
        // No test creates this folder, so a search along PATH finds no program in it.
        qputenv("PATH", m_dir.filePath(QStringLiteral("empty")).toUtf8());
        MapiMail mail(0, 0, 9);
        QVERIFY(!mail.loadMapi());
        // Sending after a failed loadMapi() has to report the failure and start nothing.
        QCOMPARE(mail.send(), MapiMail::Failure);
        qputenv("PATH", path);
        QVERIFY(!m_standIn->waitForCall());
    }

    // The program's own core dumps are off, but only by the soft limit: the
    // mail program gets the limit back.
    void mailProgramGetsTheCoreLimitBack()
    {
        struct rlimit saved {};
        QCOMPARE(::getrlimit(RLIMIT_CORE, &saved), 0);
        // A soft limit cannot exceed the hard one, so with a hard limit of 0 there would be
        // nothing to lower or give back.
        if (saved.rlim_max == 0)
            QSKIP("core dumps are not allowed here at all");
        struct rlimit raised = saved;
        // The soft limit starts at the hard one, so a soft limit of 0 read further down can only
        // come from disableCoreDumps().
        raised.rlim_cur = saved.rlim_max;
        QCOMPARE(::setrlimit(RLIMIT_CORE, &raised), 0);
        CrashReporter::disableCoreDumps();
        struct rlimit lowered {};
        ::getrlimit(RLIMIT_CORE, &lowered);
        const bool off = lowered.rlim_cur == 0;
        // The hard limit has to stay untouched: a process without privileges can lower it but
        // never raise it again, and then the mail program could not get its limit back.
        QCOMPARE(lowered.rlim_max, saved.rlim_max);

        MapiMail mail(0, 0, 9);
        QVERIFY(mail.loadMapi());
        QCOMPARE(mail.send(), MapiMail::Success);
        QVERIFY(m_standIn->waitForCall());
        // Read now but compared only after the process has its own limit back, so neither the skip
        // nor a failed comparison leaves the changed limit to later tests.
        const QString limits = m_standIn->coreLimits();
        ::setrlimit(RLIMIT_CORE, &saved);
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        if (!off)
            QSKIP("this build keeps core dumps on");
        // The limit is held in bytes and the expected text counts units of 512, so 1048576 bytes
        // are expected as 2048. RLIM_INFINITY is a marker and no size, so it is spelled out
        // instead of divided.
        const QString hard = raised.rlim_max == RLIM_INFINITY ? QStringLiteral("unlimited")
                                                              : QString::number(raised.rlim_max / 512);
        QCOMPARE(limits, hard + QLatin1Char(' ') + hard);
    }

    // The real xdg-email, with a stand-in mailto handler chosen through
    // mimeapps.list in a private configuration: the handler receives one
    // mailto URI with the recipients that passed, the subject and the
    // attachment, and nothing an address tried to add.
    void realXdgEmailReachesTheMailtoHandler()
    {
        const QString xdgEmail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"), {"/usr/bin", "/bin"});
        if (xdgEmail.isEmpty())
            QSKIP("xdg-email is not installed");
        m_standIn.reset(); // the real one this time
        const QString config = m_dir.filePath(QStringLiteral("real/config"));
        const QString data = m_dir.filePath(QStringLiteral("real/data"));
        const QString received = m_dir.filePath(QStringLiteral("real/received"));
        QDir().mkpath(config);
        QDir().mkpath(data + QStringLiteral("/applications"));
        const QString handler = m_dir.filePath(QStringLiteral("real/handler"));
        // The handler writes to a .part file and renames it when done. The wait below only asks
        // whether the final name exists, so it must never see a half-written file.
        writeFile(handler, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(received) + ".part'\n"
                           "mv '" + QFile::encodeName(received) + ".part' '" + QFile::encodeName(received) + "'\n");
        QFile::setPermissions(handler, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The %u is replaced by a single URI, which the handler gets as its argument.
        writeFile(data + QStringLiteral("/applications/standin-mail.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Stand-in mail\nExec=" + QFile::encodeName(handler)
                      + " %u\nMimeType=x-scheme-handler/mailto;\n");
        // Links the mailto scheme to the entry above by its file name; the two names must match.
        writeFile(config + QStringLiteral("/mimeapps.list"),
                  "[Default Applications]\nx-scheme-handler/mailto=standin-mail.desktop\n");
        const QString attachment = m_dir.filePath(QStringLiteral("real/parcel one.pxa"));
        writeFile(attachment, "package");

        // The system-wide folder lists point to the private folders too, so that mail programs
        // installed on the machine are not found through them.
        const QList<QPair<const char*, QByteArray>> environment{
            {"XDG_CONFIG_HOME", QFile::encodeName(config)}, {"XDG_DATA_HOME", QFile::encodeName(data)},
            {"XDG_CONFIG_DIRS", QFile::encodeName(config)}, {"XDG_DATA_DIRS", QFile::encodeName(data)},
            // No desktop to ask, and no browser to fall back to: only the
            // handler can take the mail. xdg-open wants to see a display.
            {"XDG_CURRENT_DESKTOP", ""}, {"XDG_SESSION_DESKTOP", ""}, {"DESKTOP_SESSION", ""},
            {"KDE_FULL_SESSION", ""}, {"GNOME_DESKTOP_SESSION_ID", ""}, {"DE", ""}, {"MAILER", ""},
            {"BROWSER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", "stand-in"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(m_dir.filePath("no-bus"))}};
        QList<QPair<const char*, QByteArray>> saved;
        // Has to happen before send(), because a started program inherits the environment as it is
        // at that moment.
        for (const auto& [name, value] : environment) {
            saved.append({name, qgetenv(name)});
            qputenv(name, value);
        }
        MapiMail mail(0, 0, 9);
        QVERIFY(mail.loadMapi());
        mail.addRecipient(QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
        // This address is refused, so none of its fields may show up in the URI checked at the
        // end.
        mail.addRecipient(QStringLiteral("Eve"), QStringLiteral("mailto:x@y?attach=/etc/passwd&cc=eve@evil.org"));
        mail.addRecipient(QStringLiteral("Zoë"), QStringLiteral("zoë@example.org"));
        mail.setSubject(QStringLiteral("Emailing: parcel one.pxa"));
        mail.setBody(QStringLiteral(" "));
        mail.addAttachment(attachment, QStringLiteral("parcel one.pxa"));
        const uint32_t sent = mail.send();
        // The handler runs in a process of its own and may finish after send() has returned, so
        // its file is waited for, up to 20 seconds.
        const bool arrived = QTest::qWaitFor([&] { return QFile::exists(received); }, 20000);
        // Restored ahead of the first check, because a failing QCOMPARE or QVERIFY returns from
        // the test at once and would skip this loop.
        for (const auto& [name, value] : saved)
            qputenv(name, value);
        QCOMPARE(sent, MapiMail::Success);
        QVERIFY(arrived);
        QFile file(received);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString uri = QString::fromUtf8(file.readAll()).trimmed();
        QVERIFY2(uri.startsWith(QStringLiteral("mailto:ann@example.org,zo%C3%AB@example.org?")), qPrintable(uri));
        QVERIFY2(uri.contains(QStringLiteral("subject=Emailing%3A%20parcel%20one.pxa")), qPrintable(uri));
        // Takes everything after the first question mark. Full decoding then turns the %20 in the
        // attachment's name back into a space, so the value can be compared with the plain path.
        const QUrlQuery fields(uri.section(QLatin1Char('?'), 1));
        QCOMPARE(fields.queryItemValue(QStringLiteral("attach"), QUrl::FullyDecoded), attachment);
        QVERIFY2(!uri.contains(QStringLiteral("passwd")) && !uri.contains(QStringLiteral("cc=")), qPrintable(uri));
    }

private:
    static void writeFile(const QString& path, const QByteArray& content)
    {
        // Opening for writing empties an existing file, and the data is flushed when the QFile
        // goes out of scope, so the content is on disk once the helper returns.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // One folder serves all tests of the run, which is why they use separate names in it. It is
    // declared before m_standIn and therefore destroyed after it.
    QTemporaryDir m_dir;
    std::unique_ptr<MailStandIn> m_standIn;
};

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(MailTest)
#include "MailTest.moc"
