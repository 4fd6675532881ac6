/*
 * Makes sure the X display has a window manager, starting openbox when none is found and returning
 * once one is detected. The same probe decides whether to start it and when it is ready.
 */
#include "Openbox.h"

#include "WindowManagerCheck.h"

#include <X11/Xlib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace zentavi::bench {

namespace {

bool managerRuns() {
    // Each probe uses a connection of its own; a display that cannot be opened counts as having no
    // manager.
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool runs = zentavi::testing::windowManagerRuns(display);
    XCloseDisplay(display);
    return runs;
}

} // namespace

Openbox::Openbox() {
    if (managerRuns())
        return;
    m_openbox = Child({{"openbox", "--sm-disable"}, {}, ""});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!managerRuns()) {
        // An openbox that exits early ends the wait at once rather than after 30 s.
        if (std::chrono::steady_clock::now() > deadline || !m_openbox.running())
            throw std::runtime_error("openbox did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace zentavi::bench
