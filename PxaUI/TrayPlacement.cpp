#include "TrayPlacement.h"

QPoint trayPopupPosition(const QRect& screen, const QRect& available, const QSize& frame)
{
    const int x = available.x() + available.width() - frame.width();
    // A panel only at the top: the tray is up there.
    const bool panelOnTop = available.top() > screen.top() && available.bottom() >= screen.bottom();
    const int y = panelOnTop ? available.top() : available.y() + available.height() - frame.height();
    return {x, y};
}
