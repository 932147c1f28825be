#include "MainWindow.h"

// Mail, help and the product's web pages. Placeholders until these are
// filled in.

void MainWindow::on_EMailKey() {}

void MainWindow::on_Help() {}

void MainWindow::on_CheckForUpdates() {}

void MainWindow::on_GetFeedback() {}

void MainWindow::emailPackage() {}
