/*
 * Holds off blanking by three means: a suspend request to the screensaver extension, switching
 * DPMS off, and a timer that resets the server's idle time every 20 seconds. The extensions are
 * looked up once, at the first change of state. With no X display, changes of state are ignored.
 */
#include "X11ScreenSaverSuspend.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

namespace zentavi {

namespace {

constexpr int kHeartbeatMs = 20000;

Display *qtX11Display() {
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    const auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

} // namespace

// The display is read once, so an object made before the QGuiApplication would stay inert.
X11ScreenSaverSuspend::X11ScreenSaverSuspend() : m_display(qtX11Display()) {
    m_heartbeat.setInterval(kHeartbeatMs);
    QObject::connect(&m_heartbeat, &QTimer::timeout, [this] { resetIdleTime(); });
}

X11ScreenSaverSuspend::~X11ScreenSaverSuspend() {
    // The server does not bring DPMS back when the connection goes, so it has to be restored here.
    setSuspended(false);
}

void X11ScreenSaverSuspend::probe() {
    if (m_probed || !m_display)
        return;
    m_probed = true;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    m_canSuspend = XScreenSaverQueryExtension(m_display, &eventBase, &errorBase) &&
                   XScreenSaverQueryVersion(m_display, &major, &minor) &&
                   (major > 1 || (major == 1 && minor >= 1));
    m_hasDpms = DPMSQueryExtension(m_display, &eventBase, &errorBase) && DPMSCapable(m_display);
}

void X11ScreenSaverSuspend::setSuspended(bool suspended) {
    if (suspended == m_suspended || !m_display)
        return;
    probe();
    m_suspended = suspended;
    if (m_canSuspend)
        XScreenSaverSuspend(m_display, suspended ? True : False);
    if (suspended) {
        CARD16 level = 0;
        BOOL enabled = False;
        // DPMS is disabled only if it was on, and the flag remembers that: power saving the user
        // had already turned off stays off afterwards.
        if (m_hasDpms && DPMSInfo(m_display, &level, &enabled) && enabled) {
            DPMSDisable(m_display);
            m_dpmsDisabledHere = true;
        }
        resetIdleTime();
        m_heartbeat.start();
    } else {
        m_heartbeat.stop();
        if (m_dpmsDisabledHere) {
            DPMSEnable(m_display);
            m_dpmsDisabledHere = false;
        }
    }
    XFlush(m_display);
}

void X11ScreenSaverSuspend::resetIdleTime() {
    // Also takes down a screensaver that came on before playback started.
    XResetScreenSaver(m_display);
    XFlush(m_display);
}

} // namespace zentavi
