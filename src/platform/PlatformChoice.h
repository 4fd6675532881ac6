#pragma once
// The Qt platform the program runs on. The window clips itself to its shape, centres itself and
// can stay above other windows: X11 lets a program do all of that, Wayland none of it. So on a
// Wayland desktop that also offers X11 (XWayland) the program runs on X11, and with Wayland
// alone it still starts.

#include <QByteArray>

namespace zentavi {

// The platform to ask Qt for, given QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY. Empty leaves
// the choice to Qt: the user made it already, or there is no display to choose.
QByteArray choosePlatform(const QByteArray &qpaPlatform, const QByteArray &x11Display,
                          const QByteArray &waylandDisplay);

// Sets QT_QPA_PLATFORM to the choice for the application object about to be made; true when it
// did. Unset it again once the application object exists, so programs started from the window
// (the volume control) choose for themselves.
bool requestPlatform();

} // namespace zentavi
