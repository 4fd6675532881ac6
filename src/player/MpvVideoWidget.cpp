#include "MpvVideoWidget.h"

#include "MpvVideoSurface.h"
#include "PictureNotice.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QVBoxLayout>
#include <QWindow>

#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace zentavi {

Q_DECLARE_LOGGING_CATEGORY(lcPlayback)

namespace {

void *glProcAddress(void *, const char *name) {
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

// Qt's own X connection, where Qt runs on X11.
void *qtX11Display() {
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

bool renderInto(mpv_render_context *context, int fbo, QSize size) {
    mpv_opengl_fbo target{fbo, size.width(), size.height(), 0};
    int flipY = 1;
    // Never hold the Qt thread until the frame's display time.
    int blockForTargetTime = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return mpv_render_context_render(context, params) >= 0;
}

} // namespace

MpvVideoWidget::MpvVideoWidget(mpv_handle *mpv, QWidget *parent)
    : QWidget(parent), m_mpv(mpv), m_surface(new MpvVideoSurface),
      m_surfaceBox(QWidget::createWindowContainer(m_surface, this)),
      m_notice(new PictureNotice(m_surface)) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(1, 1);
    setPalette(QPalette(Qt::black));
    setAutoFillBackground(true);

    // The surface only shows: clicks, keys and focus stay with this widget.
    m_surfaceBox->setFocusPolicy(Qt::NoFocus);
    m_surfaceBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_surfaceBox);

    connect(m_surface, &MpvVideoSurface::drawNeeded, this, &MpvVideoWidget::redraw);
    connect(m_surface, &MpvVideoSurface::aboutToBeDestroyed, this,
            &MpvVideoWidget::releaseRenderContext);
}

MpvVideoWidget::~MpvVideoWidget() {
    releaseRenderContext();
    // The container ends the surface after this widget is gone: nothing of it may call back.
    m_surface->disconnect(this);
}

void MpvVideoWidget::setNotice(const QString &text) {
    m_notice->setText(text);
}

QString MpvVideoWidget::notice() const {
    return m_notice->text();
}

bool MpvVideoWidget::isNoticeShown() const {
    return m_notice->isVisible();
}

QOpenGLContext *MpvVideoWidget::context() const {
    return m_surface->context();
}

bool MpvVideoWidget::ensureRenderContext() {
    if (m_renderContext)
        return true;
    if (!m_mpv || !m_surface->makeCurrent())
        return false;
    createRenderContext();
    if (!m_renderContext)
        return false;
    emit renderContextCreated(m_createdBefore);
    m_createdBefore = true;
    return true;
}

void MpvVideoWidget::createRenderContext() {
    mpv_opengl_init_params glInit{glProcAddress, nullptr};
    m_x11Display = qtX11Display();
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        // Hardware decoders hand their frames to the picture through the display.
        {m_x11Display ? MPV_RENDER_PARAM_X11_DISPLAY : MPV_RENDER_PARAM_INVALID, m_x11Display},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (const int error = mpv_render_context_create(&m_renderContext, m_mpv, params); error < 0) {
        qCWarning(lcPlayback) << "no libmpv render context:" << mpv_error_string(error);
        m_renderContext = nullptr;
        return;
    }
    // Called on libmpv's render thread: only hand over to the Qt thread.
    mpv_render_context_set_update_callback(
        m_renderContext,
        [](void *widget) {
            QMetaObject::invokeMethod(static_cast<MpvVideoWidget *>(widget), "onRenderUpdate",
                                      Qt::QueuedConnection);
        },
        this);
}

void MpvVideoWidget::releaseRenderContext() {
    if (!m_renderContext)
        return;
    emit renderContextLost();
    freeRenderContext();
}

void MpvVideoWidget::freeRenderContext() {
    if (!m_renderContext)
        return;
    // libmpv frees its GL objects, so the context they live in must be current; where the
    // surface cannot take it any more, a surface of its own does.
    QOffscreenSurface standIn;
    QOpenGLContext *context = m_surface->context();
    if (!m_surface->makeCurrent() && context) {
        standIn.setFormat(context->format());
        standIn.create();
        if (!context->makeCurrent(&standIn))
            qCWarning(lcPlayback) << "the picture's GL context cannot be made current to free it";
    }
    mpv_render_context_set_update_callback(m_renderContext, nullptr, nullptr);
    mpv_render_context_free(m_renderContext);
    m_renderContext = nullptr;
    if (context)
        context->doneCurrent();
}

void MpvVideoWidget::setCore(mpv_handle *mpv) {
    freeRenderContext();
    m_mpv = mpv;
    // Before the first show there is no GL context yet: the first draw creates it then.
    if (!m_mpv || !m_surface->hasContext() || !m_surface->makeCurrent())
        return;
    createRenderContext();
    m_surface->doneCurrent();
    redraw();
}

QSize MpvVideoWidget::deviceSize() const {
    const qreal ratio = m_surface->devicePixelRatio();
    return QSize(qRound(m_surface->width() * ratio), qRound(m_surface->height() * ratio));
}

void MpvVideoWidget::redraw() {
    if (!isOnScreen() || !ensureRenderContext() || !m_surface->makeCurrent())
        return;
    renderInto(m_renderContext, static_cast<int>(m_surface->context()->defaultFramebufferObject()),
               deviceSize());
    emit frameRendered();
    m_surface->swapBuffers();
    mpv_render_context_report_swap(m_renderContext);
    // Moved to a screen of another pixel density: no resize tells.
    reportArea();
}

QImage MpvVideoWidget::grabFramebuffer() {
    if (!ensureRenderContext() || !m_surface->makeCurrent())
        return {};
    QOpenGLFramebufferObject target(deviceSize());
    renderInto(m_renderContext, static_cast<int>(target.handle()), deviceSize());
    return target.toImage();
}

void MpvVideoWidget::onRenderUpdate() {
    if (!m_renderContext || !(mpv_render_context_update(m_renderContext) & MPV_RENDER_UPDATE_FRAME))
        return;
    if (isOnScreen())
        redraw();
    else
        takeFrameUnseen();
}

bool MpvVideoWidget::isOnScreen() const {
    // A child window keeps its own exposure when its top-level is minimized: ask the top-level.
    const QWindow *topLevel = window()->windowHandle();
    return isVisible() && m_surface->isExposed() && topLevel && topLevel->isExposed();
}

void MpvVideoWidget::takeFrameUnseen() {
    // Minimized (or on another desktop) nothing is drawn: libmpv would wait for every frame,
    // drop it and fall ever further behind the sound. Take the frame without drawing it; libmpv
    // may still touch its GL objects, so the context is current.
    if (!m_surface->makeCurrent())
        return;
    int skipRendering = 1;
    int blockForTargetTime = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skipRendering},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_renderContext, params);
    m_surface->doneCurrent();
    mpv_render_context_report_swap(m_renderContext);
}

void MpvVideoWidget::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void MpvVideoWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    reportArea();
}

void MpvVideoWidget::reportArea() {
    const qreal ratio = devicePixelRatioF();
    const QSize device(qRound(width() * ratio), qRound(height() * ratio));
    if (device == m_reportedArea && ratio == m_reportedRatio)
        return;
    m_reportedArea = device;
    m_reportedRatio = ratio;
    emit areaChanged(device.width(), device.height(), ratio);
}

} // namespace zentavi
