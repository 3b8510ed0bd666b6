#pragma once

#include <QRect>
#include <QSize>

namespace qx {

// Room left for the window manager's title bar and borders, which are not known before the
// window is shown: enough for the usual desktops, so that the bottom row stays on screen.
inline const QSize FRAME_ALLOWANCE(10, 40);

// The window (its frame's top left and its contents' size) moved and shrunk as little as
// needed for it and its frame to lie inside `area`, never smaller than `minimum`; a window
// bigger than the area keeps the area's top left.
QRect fit_window(const QRect& window, const QSize& minimum, const QRect& area);

}  // namespace qx
