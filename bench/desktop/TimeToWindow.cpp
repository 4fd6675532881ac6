/*
 * Times a program from just before its launch until a window carrying its pid is found viewable.
 * Root events announce new windows; each then gets its own event selection and joins a list that
 * is checked again after each batch of events, since pid and map state may come later than
 * creation. The clock is read before a batch is handled, so the checks' own round trips stay out
 * of the result.
 */
#include "TimeToWindow.h"

#include <poll.h>

#include <chrono>
#include <vector>

namespace zentavi::bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(30);

void drain(Display *display) {
    XEvent event;
    while (XPending(display))
        XNextEvent(display, &event);
}

} // namespace

std::optional<double> msUntilWindowMapped(XClient &x, const Launch &launch) {
    Display *display = x.display();
    // Must be in force before the child starts, or its first CreateNotify could be missed.
    XSelectInput(display, x.root(), SubstructureNotifyMask);
    XSync(display, False);
    drain(display);

    std::vector<Window> created;
    std::optional<double> ms;
    const Clock::time_point start = Clock::now();
    Child child(launch);
    while (!ms && Clock::now() - start < kTimeout && child.running()) {
        // Events Xlib has already queued would not wake poll, so the queue is asked first. The 100
        // ms limit lets the loop notice the timeout or the child's exit.
        if (!XPending(display)) {
            pollfd ready{ConnectionNumber(display), POLLIN, 0};
            poll(&ready, 1, 100);
        }
        const Clock::time_point seen = Clock::now();
        bool any = false;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            any = true;
            // Its own map comes to the window itself once a manager has framed it.
            if (event.type == CreateNotify && event.xcreatewindow.parent == x.root()) {
                XSelectInput(display, event.xcreatewindow.window, StructureNotifyMask);
                created.push_back(event.xcreatewindow.window);
            }
        }
        if (!any)
            continue;
        for (Window window : created) {
            if (x.pidOf(window) == child.pid() && !x.overrideRedirect(window) &&
                x.viewable(window)) {
                ms = std::chrono::duration<double, std::milli>(seen - start).count();
                break;
            }
        }
    }
    XSelectInput(display, x.root(), NoEventMask);
    child.end();
    XSync(display, False);
    drain(display);
    return ms;
}

} // namespace zentavi::bench
