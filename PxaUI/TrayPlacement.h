#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the window pops up when the tray icon is clicked: in the right-hand
// corner of the screen's available area next to the panel, that is at its
// bottom above a bottom panel, and at its top below a top panel. `screen` is
// the whole screen, `available` the part panels leave free (both in the
// desktop's coordinates, so a second screen need not start at 0, 0), `frame`
// the size of the window with its frame.
[[nodiscard]] QPoint trayPopupPosition(const QRect& screen, const QRect& available, const QSize& frame);
