#include "WindowTray.h"

#include "AppConstants.h"
#include "TrayPlacement.h"
#include "platform/ShellServices.h"
#include "platform/TrayHostWatcher.h"

#include "contacts/XmlConfig.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {
const QString TrayIconPath = QStringLiteral(":/ico/MainWindow/Res/keyandlock.png");
} // namespace

WindowTray::WindowTray(QWidget* window)
    : QObject(window)
    , m_window(window)
    , m_hosts(new TrayHostWatcher(this))
{
    if (m_hosts->hostAvailable())
        create();
    else
        connect(m_hosts, &TrayHostWatcher::hostArrived, this, &WindowTray::create);
}

WindowTray::~WindowTray() = default;

void WindowTray::create()
{
    if (m_icon)
        return;
    m_icon = new QSystemTrayIcon(QIcon(TrayIconPath), this);
    m_icon->setToolTip(m_toolTip);

    m_restoreAction = new QAction(QIcon(QStringLiteral(":/ico/MainWindow/Res/restore.png")), tr("&Restore"), this);
    QFont bold = m_restoreAction->font();
    bold.setBold(true);
    m_restoreAction->setFont(bold);
    connect(m_restoreAction, &QAction::triggered, this, &WindowTray::restoreWindow);

    auto* optionsAction = new QAction(QIcon(QStringLiteral(":/ico/MainWindow/Res/options.png")), tr("&Options..."), this);
    connect(optionsAction, &QAction::triggered, this, &WindowTray::optionsChosen);

    auto* aboutAction = new QAction(QIcon(TrayIconPath), tr("&About"), this);
    connect(aboutAction, &QAction::triggered, this, &WindowTray::aboutChosen);

    auto* quitAction = new QAction(tr("&Quit"), this);
    // Shown beside the entry; the window's own Quit action takes the keys.
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction->setShortcutContext(Qt::WidgetShortcut);
    connect(quitAction, &QAction::triggered, this, &WindowTray::quitChosen);

    m_menu = std::make_unique<QMenu>();
    m_menu->addAction(m_restoreAction);
    m_menu->addAction(optionsAction);
    m_menu->addSeparator();
    m_menu->addAction(aboutAction);
    m_menu->addAction(quitAction);
    m_icon->setContextMenu(m_menu.get());

    connect(m_icon, &QSystemTrayIcon::activated, this, &WindowTray::activate);
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &WindowTray::onNoticeClicked);
    m_icon->hide();
}

void WindowTray::setToolTip(const QString& text)
{
    m_toolTip = text;
    if (m_icon)
        m_icon->setToolTip(text);
}

void WindowTray::hideWindow(int x, int y)
{
    if (!m_icon)
        return;
    m_restorePosition = QPoint(x, y);
    QTimer::singleShot(0, m_window, &QWidget::hide);
    m_icon->show();
    if (m_firstHidingNoticeShown)
        return;
    m_firstHidingNoticeShown = m_settings && m_settings->getBool(u"FirstTimeMinimized");
    if (m_firstHidingNoticeShown)
        return;
    m_icon->showMessage(
        QLatin1String(AppConstants::ProductName),
        tr("When you press the Minimize Button, the application hides away in the System Tray.\n"
           "To change this behavior select the - Parcelix->Options->'Do not hide when minimized' Menu Option."),
        QSystemTrayIcon::Information, 10000);
    m_firstHidingNoticeShown = true;
    if (m_settings)
        (void)m_settings->setBool(u"FirstTimeMinimized", true);
}

void WindowTray::restoreWindow()
{
    m_window->setWindowFlags(Qt::Window);
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
    m_window->move(m_restorePosition);
    if (m_icon)
        m_icon->hide();
}

void WindowTray::bringBack()
{
    if (m_icon && m_window->isHidden())
        restoreWindow();
}

void WindowTray::activate(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        restoreWindow();
        break;
    case QSystemTrayIcon::Trigger:
        if (m_window->isHidden()) {
            // A frameless tool window (no taskbar button) in the corner of
            // the screen, next to where trays usually sit.
            m_window->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint);
            const QScreen* screen = QGuiApplication::primaryScreen();
            m_window->move(
                trayPopupPosition(screen->geometry(), screen->availableGeometry(), m_window->frameGeometry().size()));
            m_window->showNormal();
            m_window->raise();
            m_window->activateWindow();
        } else {
            m_window->hide();
        }
        break;
    default:
        break;
    }
}

void WindowTray::showNotice(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon kind,
                            const QString& clickPath)
{
    if (!m_icon)
        return;
    m_noticeClickable = !clickPath.isEmpty();
    if (m_noticeClickable)
        m_noticePath = clickPath;
    m_icon->showMessage(title, text, kind, 10000);
}

void WindowTray::onNoticeClicked()
{
    if (m_noticeClickable && !m_noticePath.isEmpty())
        ShellServices::showItemInFolder(QDir::toNativeSeparators(m_noticePath));
}
