/*
 * Looks for a window manager over a short-lived X connection, launches openbox only when none
 * answers, and polls until one does. The destructor stops only what the constructor launched, then
 * clears the property that the check reads.
 */
#include "WindowManager.h"

#include "WindowManagerCheck.h"

#include <QDeadlineTimer>
#include <QThread>

#include <X11/Xlib.h>

#include <stdexcept>

namespace zentavi::testing {

namespace {

constexpr int kStartTimeoutMs = 30000;

} // namespace

bool WindowManager::isRunning() {
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool running = windowManagerRuns(display);
    XCloseDisplay(display);
    return running;
}

WindowManager::WindowManager() {
    // m_openbox stays NotRunning on this path, which is how the destructor knows to leave the
    // other manager alone.
    if (isRunning())
        return;
    m_openbox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_openbox.setStandardOutputFile(QProcess::nullDevice());
    m_openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!isRunning()) {
        // The state test ends the wait at once when openbox is not installed or exits early.
        if (deadline.hasExpired() || m_openbox.state() == QProcess::NotRunning) {
            m_openbox.kill();
            m_openbox.waitForFinished();
            throw std::runtime_error("openbox did not start");
        }
        QThread::msleep(50);
    }
}

WindowManager::~WindowManager() {
    if (m_openbox.state() == QProcess::NotRunning)
        return;
    m_openbox.terminate();
    if (!m_openbox.waitForFinished(5000)) {
        m_openbox.kill();
        m_openbox.waitForFinished();
    }
    // openbox leaves its check window's id on the root.
    if (Display *display = XOpenDisplay(nullptr)) {
        // Left in place, the property would still name a window that is gone.
        XDeleteProperty(display, DefaultRootWindow(display),
                        XInternAtom(display, kWindowManagerCheckProperty, False));
        XCloseDisplay(display);
    }
}

} // namespace zentavi::testing
