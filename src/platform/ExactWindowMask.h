#pragma once
// Keeps a top-level window's shape exact in device pixels when Qt scales the window by a factor
// other than 1 (QT_SCALE_FACTOR, or a desktop's Xft.dpi).
//
// Qt scales the mask rectangle by rectangle, rounding each one's position and size, which at
// fractional factors leaves one-pixel gaps and lopsided corners. On X11 this sets the window's
// shape to toDeviceRegion(window->mask()) instead, whenever the window is shown, gets a new
// native window or moves to another screen. The window keeps its logical mask for Qt; on other
// platforms and at factor 1 Qt's own shape stands.

class QWidget;

namespace zentavi {

void keepMaskExact(QWidget *window);

} // namespace zentavi
