#include "support/IsolatedHome.h"

#include <QDir>
#include <QProcess>

namespace {

// Variables, Folders and m_saved share one index, so their order and length must stay in step.
const char* const Variables[3] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"};
const char* const Folders[3] = {"data", "config", "tmp"};

} // namespace

IsolatedHome::IsolatedHome()
{
    for (int i = 0; i < 3; ++i) {
        m_saved[i] = qgetenv(Variables[i]);
        const QString folder = m_dir.path() + QLatin1Char('/') + QLatin1String(Folders[i]);
        QDir().mkpath(folder);
        qputenv(Variables[i], QFile::encodeName(folder));
    }
    QDir().mkpath(dataFolder());
    QDir().mkpath(filesFolder());
}

IsolatedHome::~IsolatedHome()
{
    for (int i = 0; i < 3; ++i) {
        // A null value means the variable was not set before, which differs from set but empty; it
        // is removed again rather than left as an empty string.
        if (m_saved[i].isNull())
            qunsetenv(Variables[i]);
        else
            qputenv(Variables[i], m_saved[i]);
    }
}

QString IsolatedHome::dataFolder() const
{
    return m_dir.path() + QStringLiteral("/data/Parcelix/");
}

QString IsolatedHome::filesFolder() const
{
    return m_dir.path() + QStringLiteral("/files");
}

QString makeKeyFileWithOpenssl(const QString& folder, const QString& commonName, const QString& fileName)
{
    // For "Bob" without a file name this gives "<folder>/Bob.pxak", with the private key beside it
    // in "Bob.pxak.key".
    const QString base = folder + QLatin1Char('/') + (fileName.isEmpty() ? commonName + QStringLiteral(".pxak") : fileName);
    const QString keyPath = base + QStringLiteral(".key");
    QProcess openssl;
    // -nodes leaves the key unencrypted, so openssl does not stop to ask for a passphrase. Slashes
    // separate the subject's fields, so the common name must not contain one.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPath, QStringLiteral("-subj"),
                   QStringLiteral("/CN=") + commonName + QStringLiteral("/title=Parcelix"), QStringLiteral("-days"),
                   QStringLiteral("365"), QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"), base});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return {};
    // The contact file is the certificate alone; the private key was only needed to sign it.
    QFile::remove(keyPath);
    return base;
}

QString opensslFingerprint(const QString& derPath)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("x509"), QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), derPath,
                   QStringLiteral("-noout"), QStringLiteral("-fingerprint"), QStringLiteral("-sha256")});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return {};
    const QString out = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
    const qsizetype eq = out.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {};
    return out.mid(eq + 1).remove(QLatin1Char(':')).toLower();
}
