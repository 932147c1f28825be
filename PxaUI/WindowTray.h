#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

class QAction;
class QMenu;
class QWidget;
class TrayHostWatcher;

namespace PxaUtils {
class XmlConfig;
}

// The window's place in the desktop's tray: the icon with its menu (Restore,
// Options, About, Quit), hiding the window there and bringing it back, the
// pop-up on a click, and the balloon notices. The icon is made only once the
// desktop has a tray (see TrayHostWatcher); until then the window is never
// hidden, and everything here that needs the icon does nothing.
class WindowTray : public QObject {
    Q_OBJECT

public:
    // Watches for the tray at once; `window` is the one hidden and shown.
    explicit WindowTray(QWidget* window);
    ~WindowTray() override;

    // The settings that record the one-time notice of the first hiding.
    void setSettings(PxaUtils::XmlConfig* settings) { m_settings = settings; }

    // None until the desktop has a tray.
    [[nodiscard]] QSystemTrayIcon* icon() const { return m_icon; }
    [[nodiscard]] QMenu* menu() const { return m_menu.get(); }
    [[nodiscard]] QAction* restoreAction() const { return m_restoreAction; }
    // Makes the icon and its menu, once; hidden until the window hides.
    void create();

    // The status line's text, shown as the icon's tooltip.
    void setToolTip(const QString& text);
    // Hides the window in the tray; restoring puts it back at (x, y). The
    // first time ever, a balloon says how to change this.
    void hideWindow(int x, int y);
    // Shows the window again (also without a tray) and hides the icon.
    void restoreWindow();
    // Shows the window again when it is hidden in the tray, before a
    // question or a warning that would otherwise wait unseen.
    void bringBack();
    // A click on the icon pops the window up in the screen's corner as a
    // frameless tool window, or hides it again; a double-click restores it.
    void activate(QSystemTrayIcon::ActivationReason reason);

    // A balloon notice; a click on it shows `clickPath` in its folder (none
    // when empty).
    void showNotice(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon kind,
                    const QString& clickPath);
    // Clicks on a balloon shown earlier do nothing from now on.
    void forgetNoticePath() { m_noticeClickable = false; }
    // What a click on the last notice shows.
    [[nodiscard]] const QString& noticePath() const { return m_noticePath; }

signals:
    void optionsChosen();
    void aboutChosen();
    void quitChosen();

private:
    void onNoticeClicked();

    QWidget* m_window;
    PxaUtils::XmlConfig* m_settings = nullptr;
    TrayHostWatcher* m_hosts = nullptr;
    QSystemTrayIcon* m_icon = nullptr;
    std::unique_ptr<QMenu> m_menu;
    QAction* m_restoreAction = nullptr;
    QString m_toolTip;
    QPoint m_restorePosition;
    bool m_firstHidingNoticeShown = false;
    QString m_noticePath;
    bool m_noticeClickable = true;
};
