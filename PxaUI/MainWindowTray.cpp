#include "MainWindow.h"

// Tray icon, options and start at login. Placeholders until these are
// filled in: the window works without a tray icon.

void MainWindow::createTrayIcon() {}

void MainWindow::on_Restore() {}

void MainWindow::on_Options() {}

void MainWindow::on_iconActivated(QSystemTrayIcon::ActivationReason) {}

void MainWindow::on_OPTStartOnLogin() {}

void MainWindow::setRunAtLogin(bool) {}

void MainWindow::hideToTray(int, int) {}

void MainWindow::restoreFromTray() {}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
}
