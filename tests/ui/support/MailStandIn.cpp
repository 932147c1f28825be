/*
 * Puts a shell script named xdg-email at the front of PATH and reads back the log it writes. Each
 * log line starts with "core ", "found " or "arg ", and the query methods pick their lines by that
 * prefix. A new call replaces the log, and waitForCall only checks that it exists, so call reset
 * before each further call or the old record is taken for the new one.
 */
#include "support/MailStandIn.h"

#include <QDir>
#include <QFile>
#include <QtTest>

MailStandIn::MailStandIn(const QString& folder)
    : m_log(folder + QStringLiteral("/xdg-email.log"))
    , m_savedPath(qgetenv("PATH"))
{
    const QString bin = folder + QStringLiteral("/mail-bin");
    QDir().mkpath(bin);
    QFile script(bin + QStringLiteral("/xdg-email"));
    if (!script.open(QIODevice::WriteOnly))
        qFatal("cannot write the stand-in mail program");
    // The path stands between single quotes in the script, so it must not contain one. The script
    // writes to ".part" and renames it at the end, so a log that exists is complete.
    const QByteArray log = QFile::encodeName(m_log);
    // The real xdg-email reads its attachments only a moment after it
    // started (it is a long shell script): so does the stand-in.
    script.write("#!/bin/sh\n"
                 "sleep 0.3\n"
                 "found=yes\nprevious=\n"
                 "for a in \"$@\"; do\n"
                 "  if [ \"$previous\" = --attach ] && [ ! -f \"$a\" ]; then found=no; fi\n"
                 "  previous=\"$a\"\n"
                 "done\n"
                 "{ printf 'core %s %s\\n' \"$(ulimit -S -c)\" \"$(ulimit -H -c)\"\n"
                 "  printf 'found %s\\n' \"$found\"\n"
                 "  for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done; } > '" + log + ".part'\n"
                 "mv '" + log + ".part' '" + log + "'\n"
                 "[ \"$found\" = yes ] || exit 2\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The old PATH stays behind the new folder because the script itself still needs sleep and mv
    // from it.
    qputenv("PATH", QFile::encodeName(bin) + ":" + m_savedPath);
}

MailStandIn::~MailStandIn()
{
    qputenv("PATH", m_savedPath);
}

bool MailStandIn::waitForCall()
{
    // Events are processed during the wait, so code under test that starts the mail program from
    // the event loop can get there.
    return QTest::qWaitFor([this] { return QFile::exists(m_log); }, 10000);
}

QStringList MailStandIn::linesStartingWith(const QString& prefix) const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList found;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            found << line.mid(prefix.size());
    }
    return found;
}

QStringList MailStandIn::arguments() const
{
    return linesStartingWith(QStringLiteral("arg "));
}

bool MailStandIn::attachmentsFound() const
{
    // True only for exactly one "found yes" line; without a log the list is empty and the result
    // is false.
    return linesStartingWith(QStringLiteral("found ")) == QStringList{QStringLiteral("yes")};
}

QString MailStandIn::coreLimits() const
{
    return linesStartingWith(QStringLiteral("core ")).value(0);
}

void MailStandIn::reset()
{
    QFile::remove(m_log);
}
