#include "Openbox.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace zentavi::bench {

namespace {

// The root names the manager's check window, which names itself back while the manager runs.
bool managerRuns() {
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    auto named = [&](Window window) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        Window found = None;
        if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success &&
            data && count == 1 && format == 32)
            found = *reinterpret_cast<Window *>(data);
        if (data)
            XFree(data);
        return found;
    };
    XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    const Window child = named(DefaultRootWindow(display));
    const bool runs = child != None && named(child) == child;
    XSync(display, False);
    XSetErrorHandler(previous);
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
        if (std::chrono::steady_clock::now() > deadline || !m_openbox.running())
            throw std::runtime_error("openbox did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace zentavi::bench
