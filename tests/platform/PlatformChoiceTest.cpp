// Which Qt platform the program asks for, from the session's displays.

#include <gtest/gtest.h>

#include "PlatformChoice.h"

namespace {

TEST(PlatformChoice, X11WheneverThereIsAnXDisplayWaylandWhenItIsAllThereIs) {
    struct Case {
        const char *qpaPlatform, *display, *waylandDisplay, *expected;
    };
    const Case cases[] = {
        {"", ":0", "", "xcb"},              // an X11 desktop
        {"", ":0", "wayland-0", "xcb"},     // a Wayland desktop with XWayland
        {"", "", "wayland-0", "wayland"},   // Wayland only
        {"", "", "", ""},                   // no display: Qt says so
        {"wayland", ":0", "wayland-0", ""}, // the user's own choice stands
        {"offscreen", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("QT_QPA_PLATFORM=") + c.qpaPlatform + " DISPLAY=" + c.display +
                     " WAYLAND_DISPLAY=" + c.waylandDisplay);
        EXPECT_EQ(zentavi::choosePlatform(c.qpaPlatform, c.display, c.waylandDisplay),
                  QByteArray(c.expected));
    }
}

} // namespace
