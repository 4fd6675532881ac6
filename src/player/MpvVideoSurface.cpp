/*
 * Turns a native window's expose, resize and platform-surface events into signals that tell
 * whoever draws into it when to draw again and when the window goes or returns.
 */
#include "MpvVideoSurface.h"

#include <QExposeEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>

namespace zentavi {

MpvVideoSurface::MpvVideoSurface(QWindow *parent) : QWindow(parent) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
             Qt::WindowDoesNotAcceptFocus);
    // On Wayland a swap waits for the compositor's frame callback, which a hidden window never
    // gets: the renderer would stall there.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // The format takes effect only if set before the native window is created, hence in the
        // constructor.
        QSurfaceFormat format = requestedFormat();
        format.setSwapInterval(0);
        setFormat(format);
    }
}

void MpvVideoSurface::exposeEvent(QExposeEvent *) {
    emit drawNeeded();
}

void MpvVideoSurface::resizeEvent(QResizeEvent *) {
    emit drawNeeded();
}

bool MpvVideoSurface::event(QEvent *event) {
    if (event->type() == QEvent::PlatformSurface) {
        switch (static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()) {
        case QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed:
            // Emitted before the base class sees the event, so a directly connected listener can
            // let go while the native window still exists.
            emit aboutToBeDestroyed();
            break;
        case QPlatformSurfaceEvent::SurfaceCreated:
            emit created();
            break;
        }
    }
    return QWindow::event(event);
}

} // namespace zentavi
