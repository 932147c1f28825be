/*
 * Starts Xvfb, learns its display number from its standard output and builds an environment for
 * client programs. An early return leaves m_display empty, which isValid() reports as false.
 */
#include "VirtualDisplay.h"

#include <QStandardPaths>

VirtualDisplay::VirtualDisplay()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    m_server.setStandardErrorFile(QProcess::nullDevice());
    // -displayfd: the server takes a free display number and writes it once it accepts clients.
    m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
    if (!m_server.waitForStarted(5000))
        return;
    // Waits for a whole line, since the number may arrive in pieces; a wait that times out or a
    // server that exits ends the loop. Output "99\n" becomes ":99".
    while (!m_server.canReadLine() && m_server.waitForReadyRead(10000)) {
    }
    const QString number = QString::fromUtf8(m_server.readLine()).trimmed();
    if (!number.isEmpty())
        m_display = QLatin1Char(':') + number;
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_server.state() != QProcess::NotRunning) {
        // Asks politely first so Xvfb can remove its lock file and socket; kill() follows only
        // after five seconds.
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

QProcessEnvironment VirtualDisplay::environment() const
{
    // Works on a copy, so the test process keeps its own variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}
