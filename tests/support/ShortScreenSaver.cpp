/*
 * Saves the X server's screensaver settings, sets a short timeout in their place and restores them
 * on destruction. The three waits poll isOn() through QTest::qWaitFor. If the display does not
 * open, m_display stays null; usable() tells, and must be asked before isOn() or a wait, which use
 * the display unchecked.
 */
#include "ShortScreenSaver.h"

#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace zentavi::testing {

namespace {

constexpr int kTimeoutSeconds = 2;
constexpr int kWaitMs = 30000;

} // namespace

ShortScreenSaver::ShortScreenSaver() : m_display(XOpenDisplay(nullptr)) {
    if (!m_display)
        return;
    XGetScreenSaver(m_display, &m_timeout, &m_interval, &m_blanking, &m_exposures);
    XSetScreenSaver(m_display, kTimeoutSeconds, 0, DontPreferBlanking, AllowExposures);
    XForceScreenSaver(m_display, ScreenSaverReset);
    // Xlib queues requests; this waits until the server has handled them, so the new timeout holds
    // when the constructor returns.
    XSync(m_display, False);
}

ShortScreenSaver::~ShortScreenSaver() {
    if (!m_display)
        return;
    XSetScreenSaver(m_display, m_timeout, m_interval, m_blanking, m_exposures);
    XForceScreenSaver(m_display, ScreenSaverReset);
    // Closing also sends the queued restore requests.
    XCloseDisplay(m_display);
}

bool ShortScreenSaver::usable() const {
    int eventBase = 0;
    int errorBase = 0;
    return m_display && XScreenSaverQueryExtension(m_display, &eventBase, &errorBase);
}

bool ShortScreenSaver::isOn() const {
    XScreenSaverInfo info{};
    XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), &info);
    return info.state == ScreenSaverOn;
}

bool ShortScreenSaver::comesOn() const {
    return QTest::qWaitFor([&] { return isOn(); }, kWaitMs);
}

bool ShortScreenSaver::goesOff() const {
    return QTest::qWaitFor([&] { return !isOn(); }, kWaitMs);
}

bool ShortScreenSaver::staysOff() const {
    // Here running out of time is the success: 2 * 2 * 1000 gives 4000 ms without the screensaver.
    return !QTest::qWaitFor([&] { return isOn(); }, 2 * kTimeoutSeconds * 1000);
}

} // namespace zentavi::testing
