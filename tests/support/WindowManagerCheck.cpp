#include "WindowManagerCheck.h"

#include <X11/Xatom.h>

namespace zentavi::testing {

// The root's pointer to the window manager's check window, which names it back.
bool windowManagerRuns(Display *display) {
    const Atom check = XInternAtom(display, kWindowManagerCheckProperty, False);
    auto windowIn = [&](Window window) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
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
    const Window child = windowIn(DefaultRootWindow(display));
    if (child == None)
        return false;
    // A check window left behind by a manager that is gone raises an error: no manager.
    XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    const bool holds = windowIn(child) == child;
    XSync(display, False);
    XSetErrorHandler(previous);
    return holds;
}

} // namespace zentavi::testing
