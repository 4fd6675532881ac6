/*
 * Sets an X11 window's bounding shape from its mask, worked out in device pixels, when the
 * window's scale factor is not 1. keepMaskExact does it at once and installs a filter that does it
 * again on events that can bring a new native window or another factor. The mask is read afresh
 * each time, so nothing is stored.
 */
#include "ExactWindowMask.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "DeviceRegion.h"

namespace zentavi {

namespace {

void applyDeviceShape(QWidget *window) {
    QWindow *handle = window->windowHandle();
    // Before the native window exists there is nothing to shape; a later event gets here again. An
    // empty mask means no mask, while an empty rectangle list would leave the window no area at
    // all.
    if (!handle || window->mask().isEmpty())
        return;
    // On X11 Qt has no pixel density of its own: the window's ratio is Qt's scale factor.
    const qreal factor = handle->devicePixelRatio();
    if (factor == 1.0)
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    std::vector<xcb_rectangle_t> rectangles;
    // At factor 1.5 a rectangle with left 1 and width 3 has its edges at 1 and 6, so x is 1 and
    // the width 5.
    for (const QRect &rect : toDeviceRegion(window->mask(), factor))
        rectangles.push_back({static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                              static_cast<uint16_t>(rect.width()),
                              static_cast<uint16_t>(rect.height())});
    xcb_connection_t *connection = x11->connection();
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                         XCB_CLIP_ORDERING_UNSORTED, static_cast<xcb_window_t>(window->winId()), 0,
                         0, static_cast<uint32_t>(rectangles.size()), rectangles.data());
    // xcb only queues the request; without the flush it could wait for later traffic.
    xcb_flush(connection);
}

class MaskKeeper : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WinIdChange:
        case QEvent::ScreenChangeInternal:
            applyDeviceShape(static_cast<QWidget *>(watched));
            break;
        default:
            break;
        }
        // False lets the widget handle the event as usual.
        return false;
    }
};

} // namespace

void keepMaskExact(QWidget *window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // The window owns the filter, which goes with it.
    window->installEventFilter(new MaskKeeper(window));
    applyDeviceShape(window);
}

} // namespace zentavi
