/*
 * Measures reaction times by acting on a window as a user does and watching the X server and the
 * process for the effect. For the menu, the click's release starts the clock, a map notification
 * on the root window gives the first time, and repeated screen grabs give the second. Root events
 * must be selected before the click, and the selection is dropped again at the end. Closing and
 * the green share need no events: one waits for the process, the other samples the picture.
 */
#include "Responsiveness.h"

#include "ZentaviLayout.h"

#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <thread>

namespace zentavi::bench {

namespace {

using namespace std::chrono_literals;

// Grabs of the menu: a change is more than a stray pixel; painted once it stays so this long.
constexpr double kChanged = 0.01;
constexpr auto kSettled = 1s;
constexpr auto kGrabEvery = 4ms;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void drain(Display *display) {
    XEvent event;
    while (XPending(display))
        XNextEvent(display, &event);
}

// The first override-redirect window of pid mapped (root's map notifications), and when it was
// seen.
std::optional<std::pair<Window, Clock::time_point>> waitForPopup(XClient &x, pid_t pid,
                                                                 Clock::time_point deadline) {
    Display *display = x.display();
    while (Clock::now() < deadline) {
        // Xlib may already hold queued events while the socket is silent, so the queue is checked
        // before polling. The short poll lets the deadline be looked at again.
        if (!XPending(display)) {
            pollfd ready{ConnectionNumber(display), POLLIN, 0};
            poll(&ready, 1, 5);
        }
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // Taken before pidOf, so that lookup does not count towards the time.
            const Clock::time_point seen = Clock::now();
            if (event.type == MapNotify && event.xmap.override_redirect &&
                x.pidOf(event.xmap.window) == pid)
                return std::pair{event.xmap.window, seen};
        }
    }
    return std::nullopt;
}

// When the window's pixels last changed before they stayed the same for kSettled; the first look
// when they never changed.
std::optional<Clock::time_point> whenSettled(XClient &x, Window window,
                                             Clock::time_point deadline) {
    const Rect rect = x.onScreen(window);
    if (rect.width <= 0 || rect.height <= 0)
        return std::nullopt;
    Grab previous = x.grab(rect);
    Clock::time_point changed = Clock::now();
    // The result is the last change, not the end of the quiet second: changes at 40 and 90 ms
    // return 90 ms, at about 1090 ms. The quiet second must still fit before the deadline.
    while (Clock::now() - changed < kSettled) {
        if (Clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(kGrabEvery);
        Grab now = x.grab(rect);
        if (now.differingFrom(previous) > kChanged)
            changed = Clock::now();
        // Each grab is compared with the one before it, so a finished change counts once.
        previous = std::move(now);
    }
    return changed;
}

} // namespace

std::optional<MenuTimes> timeControlMenu(XClient &x, ZentaviPlayer &player,
                                         std::chrono::seconds timeout) {
    Display *display = x.display();
    XSelectInput(display, x.root(), SubstructureNotifyMask);
    // The server has handled the selection once this returns, so the menu's mapping cannot be
    // missed; older events are then thrown away.
    XSync(display, False);
    drain(display);

    const Clock::time_point released = player.clickAt(layout::kControlX, layout::kControlY);
    const Clock::time_point deadline = released + timeout;
    std::optional<MenuTimes> times;
    if (const auto popup = waitForPopup(x, player.pid(), deadline)) {
        const auto [menu, mapped] = *popup;
        if (const auto painted = whenSettled(x, menu, deadline))
            times = MenuTimes{msBetween(released, mapped), msBetween(released, *painted)};
        // Sent even when the painting never settled, so the menu does not stay open.
        x.tap(XK_Escape);
        while (x.viewable(menu)) {
            // Closing gets one more timeout beyond the deadline; a menu still open then discards
            // the times already measured.
            if (Clock::now() > deadline + timeout) {
                times.reset();
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    XSelectInput(display, x.root(), NoEventMask);
    // After the sync no more root notifications arrive, so the drain leaves none for later readers
    // of this connection.
    XSync(display, False);
    drain(display);
    return times;
}

std::optional<Exit> timeClose(Player &player, std::chrono::seconds timeout) {
    const Clock::time_point sent = player.close();
    const auto code = player.process().waitForExit(timeout);
    if (!code)
        return std::nullopt;
    return Exit{msBetween(sent, Clock::now()), *code};
}

double greenShare(XClient &x, Player &player) {
    double most = 0;
    for (int look = 0; look < 5; ++look) {
        if (look)
            std::this_thread::sleep_for(200ms);
        // The maximum is kept because a subtitle may be absent at some of the looks, which are 200
        // ms apart.
        most = std::max(most, x.grab(player.picture()).colours().green);
    }
    return most;
}

} // namespace zentavi::bench
