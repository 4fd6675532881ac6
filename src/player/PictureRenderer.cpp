#include "PictureRenderer.h"

#include "MpvVideoSurface.h"

#include <QImage>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPointer>
#include <QThread>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <chrono>
#include <vector>

namespace zentavi {

Q_DECLARE_LOGGING_CATEGORY(lcPlayback)

namespace {

void *glProcAddress(void *, const char *name) {
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

bool renderInto(mpv_render_context *context, int fbo, QSize size) {
    mpv_opengl_fbo target{fbo, size.width(), size.height(), 0};
    int flipY = 1;
    // Never hold the thread until the frame's display time.
    int blockForTargetTime = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return mpv_render_context_render(context, params) >= 0;
}

// Render threads still running; only the Qt thread touches this.
std::vector<QPointer<QThread>> &renderThreads() {
    static std::vector<QPointer<QThread>> threads;
    return threads;
}

} // namespace

PictureRenderer::PictureRenderer(MpvVideoSurface *surface, void *x11Display)
    : m_thread(new QThread), m_surface(surface), m_standIn(new QOffscreenSurface),
      m_x11Display(x11Display) {
    m_standIn->setFormat(surface->requestedFormat());
    m_standIn->create();
    m_thread->setObjectName(QStringLiteral("zentavi-picture"));
    moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    std::erase_if(renderThreads(), [](const QPointer<QThread> &t) { return t.isNull(); });
    renderThreads().emplace_back(m_thread);
    m_thread->start();
}

PictureRenderer::~PictureRenderer() = default;

bool PictureRenderer::waitForRenderThreads(int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (const QPointer<QThread> &thread : renderThreads()) {
        if (!thread)
            continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!thread->wait(QDeadlineTimer(std::max<qint64>(0, left.count()))))
            return false;
    }
    return true;
}

quint64 PictureRenderer::setCore(mpv_handle *core) {
    // The renderer's own client keeps the core from ending before its render context is freed.
    mpv_handle *client = core ? mpv_create_client(core, "zentavi-picture") : nullptr;
    const quint64 number = ++m_cores;
    QMetaObject::invokeMethod(
        this, [this, client, number] { attach(client, number); }, Qt::QueuedConnection);
    return number;
}

void PictureRenderer::setTarget(QSize devicePixels, bool onScreen) {
    bool draw;
    {
        const std::lock_guard lock(m_mutex);
        draw = onScreen && (devicePixels != m_size || !m_onScreen);
        m_size = devicePixels;
        m_onScreen = onScreen;
    }
    if (draw)
        requestDraw();
}

void PictureRenderer::requestDraw() {
    {
        const std::lock_guard lock(m_mutex);
        if (std::exchange(m_drawQueued, true))
            return;
    }
    QMetaObject::invokeMethod(this, &PictureRenderer::draw, Qt::QueuedConnection);
}

void PictureRenderer::surfaceGoing() {
    {
        // A frame being drawn into the window finishes first; no other waits here.
        const std::lock_guard use(m_surfaceUse);
        m_surfaceGone = true;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            mpv_handle *client = std::exchange(m_client, nullptr);
            release();
            m_client = client;
        },
        Qt::QueuedConnection);
}

void PictureRenderer::surfaceCreated() {
    {
        const std::lock_guard use(m_surfaceUse);
        m_surfaceGone = false;
    }
    requestDraw();
}

void PictureRenderer::shutDown() {
    QMetaObject::invokeMethod(this, &PictureRenderer::finish, Qt::QueuedConnection);
}

QOpenGLContext *PictureRenderer::context() const {
    const std::lock_guard lock(m_mutex);
    return m_context;
}

QImage PictureRenderer::grab() {
    QImage image;
    QMetaObject::invokeMethod(
        this,
        [this, &image] {
            QSize size;
            {
                const std::lock_guard lock(m_mutex);
                size = m_size;
            }
            if (size.isEmpty() || !ensureRenderContext() || !m_context->makeCurrent(m_standIn))
                return;
            QOpenGLFramebufferObject target(size);
            renderInto(m_renderContext, static_cast<int>(target.handle()), size);
            image = target.toImage();
            m_context->doneCurrent();
        },
        Qt::BlockingQueuedConnection);
    return image;
}

void PictureRenderer::attach(mpv_handle *client, quint64 core) {
    release();
    m_client = client;
    m_clientNumber = core;
    if (ensureRenderContext())
        requestDraw();
}

void PictureRenderer::release() {
    if (m_renderContext) {
        // libmpv frees its GL objects: the context must be current, on any surface.
        if (!m_context->makeCurrent(m_standIn))
            qCWarning(lcPlayback) << "the picture's GL context cannot be made current to free it";
        mpv_render_context_set_update_callback(m_renderContext, nullptr, nullptr);
        mpv_render_context_free(m_renderContext);
        m_renderContext = nullptr;
        m_context->doneCurrent();
    }
    // The core may end now.
    if (m_client)
        mpv_destroy(std::exchange(m_client, nullptr));
}

bool PictureRenderer::ensureRenderContext() {
    if (m_renderContext)
        return true;
    if (!m_client)
        return false;
    if (!m_context) {
        auto *context = new QOpenGLContext;
        context->setFormat(m_standIn->requestedFormat());
        if (!context->create()) {
            delete context;
            qCWarning(lcPlayback) << "no GL context for the picture";
            return false;
        }
        const std::lock_guard lock(m_mutex);
        m_context = context;
    }
    if (!m_context->makeCurrent(m_standIn))
        return false;
    mpv_opengl_init_params glInit{glProcAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        // Hardware decoders hand their frames to the picture through the display.
        {m_x11Display ? MPV_RENDER_PARAM_X11_DISPLAY : MPV_RENDER_PARAM_INVALID, m_x11Display},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const int error = mpv_render_context_create(&m_renderContext, m_client, params);
    m_context->doneCurrent();
    if (error < 0) {
        qCWarning(lcPlayback) << "no libmpv render context:" << mpv_error_string(error);
        m_renderContext = nullptr;
        return false;
    }
    // Called on libmpv's threads: only hand over to the render thread.
    mpv_render_context_set_update_callback(
        m_renderContext,
        [](void *renderer) {
            QMetaObject::invokeMethod(static_cast<PictureRenderer *>(renderer),
                                      &PictureRenderer::onUpdate, Qt::QueuedConnection);
        },
        this);
    emit renderContextCreated(m_clientNumber, std::exchange(m_createdBefore, true));
    return true;
}

void PictureRenderer::onUpdate() {
    if (!m_renderContext || !(mpv_render_context_update(m_renderContext) & MPV_RENDER_UPDATE_FRAME))
        return;
    bool onScreen;
    {
        const std::lock_guard lock(m_mutex);
        onScreen = m_onScreen;
    }
    if (onScreen)
        draw();
    else
        takeFrameUnseen();
}

void PictureRenderer::draw() {
    QSize size;
    bool onScreen;
    {
        const std::lock_guard lock(m_mutex);
        m_drawQueued = false;
        size = m_size;
        onScreen = m_onScreen;
    }
    if (!onScreen || size.isEmpty() || !ensureRenderContext())
        return;
    const std::lock_guard use(m_surfaceUse);
    if (m_surfaceGone || !m_context->makeCurrent(m_surface))
        return;
    renderInto(m_renderContext, static_cast<int>(m_context->defaultFramebufferObject()), size);
    emit frameRendered();
    m_context->swapBuffers(m_surface);
    // The window may go while this thread waits: nothing of it stays current.
    m_context->doneCurrent();
    mpv_render_context_report_swap(m_renderContext);
}

void PictureRenderer::takeFrameUnseen() {
    // Minimized (or on another desktop) nothing is drawn: libmpv would wait for every frame,
    // drop it and fall ever further behind the sound. Take the frame without drawing it; libmpv
    // may still touch its GL objects, so the context is current.
    if (!m_context->makeCurrent(m_standIn))
        return;
    int skipRendering = 1;
    int blockForTargetTime = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skipRendering},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_renderContext, params);
    m_context->doneCurrent();
    mpv_render_context_report_swap(m_renderContext);
}

void PictureRenderer::finish() {
    release();
    {
        const std::lock_guard lock(m_mutex);
        delete std::exchange(m_context, nullptr);
    }
    // Both belong to the Qt thread; the surface's window outlived every frame drawn into it.
    m_surface->deleteLater();
    m_standIn->deleteLater();
    deleteLater();
    m_thread->quit();
}

} // namespace zentavi
