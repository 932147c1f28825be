#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// An X server of the test's own (Xvfb, 1024 x 768, no network) for the life
// of the object, on a display number the server picks itself, so tests that
// need a real X server never meet each other's or the user's.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // False when Xvfb is not installed or did not come up.
    [[nodiscard]] bool isValid() const { return !m_display.isEmpty(); }
    // ":N".
    [[nodiscard]] QString display() const { return m_display; }
    // The test's environment for a program on this display, with Qt's X11
    // platform and nothing that would lead it to a Wayland compositor.
    [[nodiscard]] QProcessEnvironment environment() const;

private:
    QProcess m_server;
    QString m_display;
};
