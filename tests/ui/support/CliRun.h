#pragma once

#include "support/IsolatedHome.h"

#include <QProcess>
#include <QStringList>

// Runs parcelix-cli (PXA_CLI_PATH, defined for every UI test) on the current
// test home; true when it succeeded.
[[nodiscard]] inline bool runCli(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(PXA_CLI_PATH), arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// What parcelix-cli printed on its standard output; empty when it failed.
[[nodiscard]] inline QString cliOutput(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(PXA_CLI_PATH), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The SHA-256 fingerprint of a contact's certificate, exported with the CLI
// into `folder` and read by openssl, as 64 lower-case hex digits; empty when
// there is no such contact.
[[nodiscard]] inline QString contactFingerprint(const QString& name, const QString& folder)
{
    const QString keyFile = folder + QStringLiteral("/") + name + QStringLiteral("-fingerprint.pxak");
    if (!runCli({QStringLiteral("export"), name, keyFile}))
        return {};
    return opensslFingerprint(keyFile);
}
