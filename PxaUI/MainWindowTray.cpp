#include "MainWindow.h"

#include "TrayPlacement.h"
#include "platform/Autostart.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include "contacts/XmlConfig.h"
#include "ui_MainWindow.h"

// Tray icon, options and start at login.

namespace {
const QString TrayIconPath = QStringLiteral(":/ico/MainWindow/Res/keyandlock.png");
} // namespace

void MainWindow::createTrayIcon()
{
    if (trayIcon)
        return;
    trayIcon = new QSystemTrayIcon(QIcon(TrayIconPath), this);
    trayIcon->setToolTip(ui->lineEdit->text());

    restoreAction = new QAction(QIcon(QStringLiteral(":/ico/MainWindow/Res/restore.png")), tr("&Restore"), this);
    QFont bold = restoreAction->font();
    bold.setBold(true);
    restoreAction->setFont(bold);
    connect(restoreAction, &QAction::triggered, this, &MainWindow::on_Restore);

    optionsAction = new QAction(QIcon(QStringLiteral(":/ico/MainWindow/Res/options.png")), tr("&Options..."), this);
    connect(optionsAction, &QAction::triggered, this, &MainWindow::on_Options);

    aboutAction = new QAction(QIcon(TrayIconPath), tr("&About"), this);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::on_About);

    quitAction = new QAction(tr("&Quit"), this);
    // Shown beside the entry; the window's own Quit action takes the keys.
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction->setShortcutContext(Qt::WidgetShortcut);
    connect(quitAction, &QAction::triggered, this, &QWidget::close);

    trayMenu = std::make_unique<QMenu>();
    trayMenu->addAction(restoreAction);
    trayMenu->addAction(optionsAction);
    trayMenu->addSeparator();
    trayMenu->addAction(aboutAction);
    trayMenu->addAction(quitAction);
    trayIcon->setContextMenu(trayMenu.get());

    connect(trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::on_iconActivated);
    connect(trayIcon, &QSystemTrayIcon::messageClicked, this, &MainWindow::on_popupMessageClicked);
    trayIcon->hide();
}

void MainWindow::on_Restore()
{
    restoreFromTray();
    if (trayIcon)
        trayIcon->hide();
}

void MainWindow::bringBackFromTray()
{
    // A question or warning behind a tray icon would wait unseen.
    if (trayIcon && isHidden())
        on_Restore();
}

void MainWindow::on_Options()
{
    OptionsDialog dialog(settings.get(), &options, this);
    if (dialog.exec() == QDialog::Accepted)
        emit optionsChanged();
}

void MainWindow::on_iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        restoreFromTray();
        trayIcon->hide();
        break;
    case QSystemTrayIcon::Trigger:
        if (isHidden()) {
            // A frameless tool window (no taskbar button) in the corner of
            // the screen, next to where trays usually sit.
            setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint);
            const QScreen* screen = QGuiApplication::primaryScreen();
            move(trayPopupPosition(screen->geometry(), screen->availableGeometry(), frameGeometry().size()));
            showNormal();
            raise();
            activateWindow();
        } else {
            // The icon stays visible: it is the way back to the window just hidden.
            hide();
        }
        break;
    default:
        break;
    }
}

void MainWindow::on_OPTStartOnLogin()
{
    setRunAtLogin(options.startOnLogin);
}

void MainWindow::setRunAtLogin(bool on)
{
    // A failure to write or remove the entry is silent.
    (void)Autostart::setRunAtLogin(on, QCoreApplication::applicationFilePath());
}

void MainWindow::hideToTray(int x, int y)
{
    if (!trayIcon)
        return;
    restorePosition = QPoint(x, y);
    // changeEvent is still running at this point, so the hide waits for the next pass of the event
    // loop.
    QTimer::singleShot(0, this, &QWidget::hide);
    // The icon must be visible before showMessage, since Qt shows no message for a hidden one.
    trayIcon->show();
    if (!firstMinimizeNoticeShown) {
        // The member spares later settings reads once it is true. Without settings the notice
        // appears once per run.
        firstMinimizeNoticeShown = settings && settings->getBool(u"FirstTimeMinimized");
        if (!firstMinimizeNoticeShown) {
            trayIcon->showMessage(
                QLatin1String(AppConstants::ProductName),
                tr("When you press the Minimize Button, the application hides away in the System Tray.\n"
                   "To change this behavior select the - Parcelix->Options->'Do not hide when minimized' Menu Option."),
                QSystemTrayIcon::Information, 10000);
            firstMinimizeNoticeShown = true;
            if (settings)
                (void)settings->setBool(u"FirstTimeMinimized", true);
        }
    }
}

void MainWindow::restoreFromTray()
{
    setWindowFlags(Qt::Window);
    // Changing the flags hides a visible window, such as the popup form, so it has to be shown
    // again.
    showNormal();
    raise();
    activateWindow();
    // Undoes the corner position that the popup form may have left behind.
    move(restorePosition);
}

void MainWindow::changeEvent(QEvent* event)
{
    // Where the desktop has no tray (yet) the window is never hidden there:
    // minimising stays a normal minimise.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !options.doNotMinimizeToTray && trayIcon) {
        hideToTray(pos().x(), pos().y());
        event->ignore();
        return;
    }
    QMainWindow::changeEvent(event);
}
