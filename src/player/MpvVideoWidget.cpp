#include "MpvVideoWidget.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QOpenGLContext>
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

constexpr int kNoticeMargin = 8;

// Qt's own X connection, where Qt runs on X11.
void *qtX11Display() {
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

} // namespace

MpvVideoWidget::MpvVideoWidget(mpv_handle *mpv, QWidget *parent)
    : QOpenGLWidget(parent), m_mpv(mpv), m_notice(new QLabel(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(1, 1);

    m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notice->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 160);"
                                           " border-radius: 3px; padding: 2px 6px; }"));
    m_notice->hide();

    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (m_renderContext)
            mpv_render_context_report_swap(m_renderContext);
    });
}

MpvVideoWidget::~MpvVideoWidget() {
    releaseRenderContext();
}

void MpvVideoWidget::setNotice(const QString &text) {
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
    placeNotice();
}

QString MpvVideoWidget::notice() const {
    return m_notice->isHidden() ? QString() : m_notice->text();
}

bool MpvVideoWidget::isNoticeShown() const {
    return m_notice->isVisible();
}

void MpvVideoWidget::initializeGL() {
    // A new GL context: the widget moved to another window, or is shown for the first time.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
            &MpvVideoWidget::releaseRenderContext, Qt::DirectConnection);
    createRenderContext();
    if (!m_renderContext)
        return;
    emit renderContextCreated(m_createdBefore);
    m_createdBefore = true;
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
    // libmpv frees its GL objects, so the context they live in must be current.
    makeCurrent();
    mpv_render_context_set_update_callback(m_renderContext, nullptr, nullptr);
    mpv_render_context_free(m_renderContext);
    m_renderContext = nullptr;
    doneCurrent();
}

void MpvVideoWidget::setCore(mpv_handle *mpv) {
    freeRenderContext();
    m_mpv = mpv;
    // Before the first show there is no GL context yet: initializeGL creates it then.
    if (!m_mpv || !context() || !context()->isValid())
        return;
    makeCurrent();
    createRenderContext();
    doneCurrent();
    update();
}

void MpvVideoWidget::paintGL() {
    if (!m_renderContext)
        return;
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo target{static_cast<int>(defaultFramebufferObject()), qRound(width() * ratio),
                          qRound(height() * ratio), 0};
    int flipY = 1;
    // Never hold the Qt thread until the frame's display time.
    int blockForTargetTime = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_renderContext, params);
    // Moved to a screen of another pixel density: no resize tells.
    reportArea();
    emit frameRendered();
}

void MpvVideoWidget::onRenderUpdate() {
    if (!m_renderContext || !(mpv_render_context_update(m_renderContext) & MPV_RENDER_UPDATE_FRAME))
        return;
    if (isOnScreen())
        update();
    else
        takeFrameUnseen();
}

bool MpvVideoWidget::isOnScreen() const {
    const QWindow *shownIn = window()->windowHandle();
    return isVisible() && shownIn && shownIn->isExposed();
}

void MpvVideoWidget::takeFrameUnseen() {
    // Minimized (or on another desktop) nothing paints: libmpv would wait for every frame, drop
    // it and fall ever further behind the sound. Take the frame without drawing it; libmpv may
    // still touch its GL objects, so the context is current.
    makeCurrent();
    int skipRendering = 1;
    int blockForTargetTime = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skipRendering},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_renderContext, params);
    doneCurrent();
    mpv_render_context_report_swap(m_renderContext);
}

void MpvVideoWidget::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
        event->accept();
        return;
    }
    QOpenGLWidget::mouseDoubleClickEvent(event);
}

void MpvVideoWidget::resizeEvent(QResizeEvent *event) {
    QOpenGLWidget::resizeEvent(event);
    reportArea();
    placeNotice();
}

void MpvVideoWidget::placeNotice() {
    m_notice->adjustSize();
    m_notice->move(kNoticeMargin, kNoticeMargin);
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
