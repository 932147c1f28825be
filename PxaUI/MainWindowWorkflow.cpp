#include "MainWindow.h"

#include "UserPrompts.h"

#include <QFileInfo>

// The encrypt and decrypt workflow. These bodies are placeholders that keep
// the window usable until the workflow is filled in.

void MainWindow::on_AddFiles() {}

void MainWindow::on_itemsDropped() {}

void MainWindow::on_ViewFiles() {}

void MainWindow::on_BtnEncDec_clicked() {}

void MainWindow::on_EncryptAndSend() {}

bool MainWindow::startEncryption()
{
    return false;
}

bool MainWindow::startDecryption()
{
    return false;
}

QString MainWindow::askPackageSavePath()
{
    QString path = UserPrompts::current().saveFileName(this, tr("Save Parcelix Package as..."), lastSaveFolder,
                                                       tr("Parcelix Package File (*.pxa)"));
    if (!path.isEmpty() && QFileInfo(path).suffix().compare(QLatin1String(AppConstants::PackageSuffix),
                                                             Qt::CaseInsensitive) != 0)
        path += QLatin1Char('.') + QLatin1String(AppConstants::PackageSuffix);
    lastSaveFolder = path;
    return path;
}

QString MainWindow::askPackageOpenPath()
{
    lastOpenFolder = UserPrompts::current().openFileName(this, tr("Open Package File"), lastOpenFolder,
                                                         tr("Parcelix Package File (*.pxa)"));
    return lastOpenFolder;
}

void MainWindow::on_StatusUpdate(uint, qint64, qint64, PxaUtils::UserParameter*) {}

void MainWindow::on_EngineError(PxaUtils::UserParameter*, bool& status)
{
    status = false;
}

void MainWindow::on_PackageThreadFinished()
{
    if (closePending) {
        emit pxaClosing();
        return;
    }
    resetWindow();
}

bool MainWindow::showPackageError(PxaUtils::UserParameter*)
{
    return false;
}

void MainWindow::askOnEngineError(PxaUtils::UserParameter*, bool& status)
{
    status = false;
}

void MainWindow::notifyCompletion(const PxaUtils::ErrorInfo&) {}

void MainWindow::on_popupMessageClicked() {}

void MainWindow::showInExplorer(const QString&) {}
