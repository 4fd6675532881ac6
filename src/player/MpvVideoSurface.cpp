#include "MpvVideoSurface.h"

#include <QExposeEvent>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPlatformSurfaceEvent>

namespace zentavi {

MpvVideoSurface::MpvVideoSurface() {
    setSurfaceType(QSurface::OpenGLSurface);
    setFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
             Qt::WindowDoesNotAcceptFocus);
    // On Wayland a swap waits for the compositor's frame callback, which a hidden window never
    // gets: the Qt thread draws, so it must not wait there.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        QSurfaceFormat format = requestedFormat();
        format.setSwapInterval(0);
        setFormat(format);
    }
}

MpvVideoSurface::~MpvVideoSurface() {
    delete m_context;
}

bool MpvVideoSurface::makeCurrent() {
    if (!handle())
        create();
    if (!m_context) {
        auto *context = new QOpenGLContext(this);
        context->setFormat(requestedFormat());
        if (!context->create()) {
            delete context;
            return false;
        }
        m_context = context;
    }
    return m_context->makeCurrent(this);
}

void MpvVideoSurface::doneCurrent() {
    if (m_context)
        m_context->doneCurrent();
}

void MpvVideoSurface::swapBuffers() {
    m_context->swapBuffers(this);
}

void MpvVideoSurface::exposeEvent(QExposeEvent *) {
    if (isExposed())
        emit drawNeeded();
}

void MpvVideoSurface::resizeEvent(QResizeEvent *) {
    requestUpdate();
}

bool MpvVideoSurface::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::UpdateRequest:
        emit drawNeeded();
        return true;
    case QEvent::PlatformSurface:
        if (static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            emit aboutToBeDestroyed();
        break;
    default:
        break;
    }
    return QWindow::event(event);
}

} // namespace zentavi
