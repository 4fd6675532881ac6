#include "WindowManager.h"

#include <QDeadlineTimer>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdexcept>

namespace zentavi::testing {

namespace {

constexpr int kStartTimeoutMs = 30000;
const char *const kCheckProperty = "_NET_SUPPORTING_WM_CHECK";

// The root's pointer to the window manager's check window, which names it back.
bool managerCheckHolds(Display *display) {
    const Atom check = XInternAtom(display, kCheckProperty, False);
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

} // namespace

bool WindowManager::isRunning() {
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool running = managerCheckHolds(display);
    XCloseDisplay(display);
    return running;
}

WindowManager::WindowManager() {
    if (isRunning())
        return;
    m_openbox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_openbox.setStandardOutputFile(QProcess::nullDevice());
    m_openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!isRunning()) {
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
        XDeleteProperty(display, DefaultRootWindow(display),
                        XInternAtom(display, kCheckProperty, False));
        XCloseDisplay(display);
    }
}

} // namespace zentavi::testing
