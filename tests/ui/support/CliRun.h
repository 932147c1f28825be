#pragma once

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
