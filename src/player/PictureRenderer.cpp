/*
 * Copies decoder frames from shared buffers into a GL texture and blits it into the picture's
 * window, on a dedicated thread. showFrame() leaves a frame in a single pending slot; upload()
 * takes it out, copies it, hands its buffer back and calls draw(), while resizes, clears and a
 * returning window queue draw() alone. m_mutex is held briefly for the shared state, m_surfaceUse
 * for a whole drawing so that the window cannot go in the middle of one. shutDown() must be the
 * last request, since it ends the thread that serves the others.
 */
#include "PictureRenderer.h"

#include "MpvVideoSurface.h"
#include "SharedFrameBuffers.h"

#include <QCoreApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <vector>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

namespace zentavi {

Q_DECLARE_LOGGING_CATEGORY(lcPlayback)

namespace {

// Render threads still running; only the Qt thread touches this.
std::vector<QPointer<QThread>> &renderThreads() {
    static std::vector<QPointer<QThread>> threads;
    return threads;
}

// Tests and other mains end without waiting: a frame still being drawn must not meet the
// display connection's end. Runs as the application object goes, before its platform does.
void waitAtApplicationEnd() {
    if (!PictureRenderer::waitForRenderThreads(1000))
        qCWarning(lcPlayback) << "a render thread outlived the application";
}

} // namespace

PictureRenderer::PictureRenderer(MpvVideoSurface *surface, FrameRelease release)
    : m_thread(new QThread), m_surface(surface), m_standIn(new QOffscreenSurface),
      m_release(std::move(release)) {
    m_standIn->setFormat(surface->requestedFormat());
    m_standIn->create();
    m_thread->setObjectName(QStringLiteral("zentavi-picture"));
    // From here on, queued calls to this object run on the render thread, once its event loop has
    // started.
    moveToThread(m_thread);
    // The QThread object itself still belongs to the constructing thread and is deleted there. Its
    // entry in renderThreads() then reads null, which the next constructor sweeps out.
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    std::erase_if(renderThreads(), [](const QPointer<QThread> &t) { return t.isNull(); });
    static const bool waitsAtEnd = (qAddPostRoutine(waitAtApplicationEnd), true);
    Q_UNUSED(waitsAtEnd);
    renderThreads().emplace_back(m_thread);
    m_thread->start();
}

PictureRenderer::~PictureRenderer() = default;

bool PictureRenderer::waitForRenderThreads(int limitMs) {
    // One deadline covers all the threads: of 1000 ms, if the first takes 300, the second gets at
    // most 700. With no time left a thread is still asked with a wait of 0, so one that has
    // already ended does not count as late.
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

void PictureRenderer::showFrame(quint64 decoder, std::shared_ptr<SharedFrameBuffers> buffers,
                                decoder::FrameInfo frame) {
    std::optional<PendingFrame> overtaken;
    {
        const std::lock_guard lock(m_mutex);
        overtaken = std::exchange(m_pending, PendingFrame{decoder, std::move(buffers), frame});
        m_cleared = false;
    }
    // Called with m_mutex released, so a callback that comes back into this object cannot deadlock
    // on it. This release runs on the caller's thread, the one in upload() on the render thread.
    if (overtaken)
        m_release(overtaken->decoder, overtaken->frame.index);
    // Two frames in quick succession queue two uploads: the first may take the newer frame, and
    // the second then finds the slot empty and returns.
    QMetaObject::invokeMethod(this, &PictureRenderer::upload, Qt::QueuedConnection);
}

void PictureRenderer::clear() {
    std::optional<PendingFrame> dropped;
    {
        const std::lock_guard lock(m_mutex);
        dropped = std::exchange(m_pending, std::nullopt);
        // This also catches a frame that upload() has already taken out: the draw() at its end
        // sees the flag and drops the picture, so a late frame cannot undo the clear.
        m_cleared = true;
    }
    if (dropped)
        m_release(dropped->decoder, dropped->frame.index);
    requestDraw();
}

void PictureRenderer::setTarget(QSize devicePixels, bool onScreen) {
    bool draw;
    {
        const std::lock_guard lock(m_mutex);
        // Going off screen, or repeating a size while visible, queues nothing.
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
        // Requests made while a draw is queued share it. draw() resets the flag in the same locked
        // block in which it reads the state, so a change made after that queues a new draw and is
        // not lost.
        if (std::exchange(m_drawQueued, true))
            return;
    }
    QMetaObject::invokeMethod(this, &PictureRenderer::draw, Qt::QueuedConnection);
}

void PictureRenderer::surfaceGoing() {
    // A frame being drawn into the window finishes first; no other waits here.
    const std::lock_guard use(m_surfaceUse);
    // Guarded by m_surfaceUse and not by m_mutex: draw() tests it under that lock before it
    // touches the window.
    m_surfaceGone = true;
}

void PictureRenderer::surfaceCreated() {
    {
        const std::lock_guard use(m_surfaceUse);
        m_surfaceGone = false;
    }
    requestDraw();
}

void PictureRenderer::shutDown() {
    // Queued behind the uploads and draws already posted, so those run first.
    QMetaObject::invokeMethod(this, &PictureRenderer::finish, Qt::QueuedConnection);
}

QOpenGLContext *PictureRenderer::context() const {
    const std::lock_guard lock(m_mutex);
    return m_context;
}

QImage PictureRenderer::grab() {
    QImage image;
    // The lambda may write to the local image because this call blocks until it is done. Called on
    // the render thread itself, it would wait for itself forever. The image stays null when there
    // is no size or no context.
    QMetaObject::invokeMethod(
        this,
        [this, &image] {
            QSize size;
            {
                const std::lock_guard lock(m_mutex);
                size = m_size;
            }
            if (size.isEmpty() || !ensureContext() || !m_context->makeCurrent(m_standIn))
                return;
            QOpenGLFramebufferObject target(size);
            blitInto(target.handle(), size);
            // Qt reads from what it thinks is bound: bound again its own way.
            target.bind();
            image = target.toImage();
            target.release();
            m_context->doneCurrent();
        },
        Qt::BlockingQueuedConnection);
    return image;
}

// Runs on the render thread, so the context belongs to the thread that makes it current. After a
// failure m_context stays null and the next call tries again. Only the assignment needs the lock,
// for context() on other threads; the render thread is the sole writer and reads without it.
bool PictureRenderer::ensureContext() {
    if (m_context)
        return true;
    auto *context = new QOpenGLContext;
    context->setFormat(m_standIn->requestedFormat());
    if (!context->create()) {
        delete context;
        qCWarning(lcPlayback) << "no GL context for the picture";
        return false;
    }
    const std::lock_guard lock(m_mutex);
    m_context = context;
    return true;
}

void PictureRenderer::upload() {
    std::optional<PendingFrame> pending;
    bool cleared;
    {
        const std::lock_guard lock(m_mutex);
        pending = std::exchange(m_pending, std::nullopt);
        cleared = m_cleared;
    }
    if (!pending)
        return;
    if (!cleared && ensureContext() && m_context->makeCurrent(m_standIn)) {
        QOpenGLExtraFunctions *gl = m_context->extraFunctions();
        const decoder::FrameInfo &f = pending->frame;
        const QSize size(int(f.width), int(f.height));
        if (!m_texture) {
            gl->glGenTextures(1, &m_texture);
            gl->glGenFramebuffers(1, &m_readFramebuffer);
        }
        gl->glBindTexture(GL_TEXTURE_2D, m_texture);
        // GL counts the row length in pixels: a stride of 5248 bytes at 4 bytes a pixel gives
        // 1312, so a frame 1280 wide has 32 pixels skipped at the end of each row. It is set back
        // to 0 below, as it would apply to later uploads too.
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, int(f.stride / decoder::kBytesPerPixel));
        // Storage is allocated only when the frame size changes; frames of the same size overwrite
        // it in place.
        if (size != m_textureSize) {
            // The decoder leaves its fourth bytes undefined ("bgr0"): no alpha is kept.
            gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, size.width(), size.height(), 0, GL_BGRA,
                             GL_UNSIGNED_BYTE, pending->buffers->data(f.index));
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl->glBindFramebuffer(GL_FRAMEBUFFER, m_readFramebuffer);
            gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                       m_texture, 0);
            gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            m_textureSize = size;
        } else {
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), GL_BGRA,
                                GL_UNSIGNED_BYTE, pending->buffers->data(f.index));
        }
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        // The copy is in the texture once the upload has run: the buffer may be drawn into again.
        gl->glFinish();
        m_context->doneCurrent();
        m_hasPicture = true;
        // An earlier frame that never reached the screen loses its report here, and a frame
        // without a positive time gets none.
        m_unshown.reset();
        if (f.seenAtNs > 0)
            m_unshown.emplace(pending->decoder, f.seenAtNs);
    }
    // Reached even when the copy could not be made, so a frame taken from the slot always gives
    // its buffer back.
    m_release(pending->decoder, pending->frame.index);
    draw();
}

void PictureRenderer::blitInto(unsigned framebuffer, QSize size) {
    QOpenGLExtraFunctions *gl = m_context->extraFunctions();
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    gl->glViewport(0, 0, size.width(), size.height());
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    if (m_hasPicture && m_texture) {
        // The frame already holds the picture as it should be shown (bars included), in rows
        // from the top: flipped onto GL's rows from the bottom, enlarged where it was drawn small.
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
        gl->glBlitFramebuffer(0, 0, m_textureSize.width(), m_textureSize.height(), 0, size.height(),
                              size.width(), 0, GL_COLOR_BUFFER_BIT,
                              m_textureSize == size ? GL_NEAREST : GL_LINEAR);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
}

void PictureRenderer::draw() {
    QSize size;
    bool onScreen;
    bool cleared;
    {
        const std::lock_guard lock(m_mutex);
        m_drawQueued = false;
        size = m_size;
        onScreen = m_onScreen;
        cleared = m_cleared;
    }
    if (cleared)
        m_hasPicture = false;
    if (!onScreen || size.isEmpty() || !ensureContext())
        return;
    // Held until the function returns, past the swap and doneCurrent(), so surfaceGoing() cannot
    // return while the window is in use here.
    const std::lock_guard use(m_surfaceUse);
    if (m_surfaceGone || !m_context->makeCurrent(m_surface))
        return;
    blitInto(m_context->defaultFramebufferObject(), size);
    // Slots connected directly run here with m_surfaceUse held, so they must not call
    // surfaceGoing() or surfaceCreated().
    emit frameRendered();
    m_context->swapBuffers(m_surface);
    if (m_hasPicture && m_unshown) {
        // Emptied on the first showing, so a redraw of the same frame after a resize is not
        // reported again. The clock is read after swapBuffers() has returned.
        const auto [decoder, meantNs] = *std::exchange(m_unshown, std::nullopt);
        emit frameShown(decoder, meantNs,
                        std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }
    // The window may go while this thread waits: nothing of it stays current.
    m_context->doneCurrent();
}

void PictureRenderer::finish() {
    if (m_context && m_texture && m_context->makeCurrent(m_standIn)) {
        QOpenGLExtraFunctions *gl = m_context->extraFunctions();
        gl->glDeleteFramebuffers(1, &m_readFramebuffer);
        gl->glDeleteTextures(1, &m_texture);
        m_context->doneCurrent();
    }
    std::optional<PendingFrame> pending;
    {
        const std::lock_guard lock(m_mutex);
        pending = std::exchange(m_pending, std::nullopt);
        delete std::exchange(m_context, nullptr);
    }
    // Both belong to the Qt thread; the surface's window outlived every frame drawn into it.
    m_surface->deleteLater();
    m_standIn->deleteLater();
    // Qt still carries out deferred deletions as a thread finishes, so the object goes although
    // quit() stops the event loop it lives in.
    deleteLater();
    m_thread->quit();
}

} // namespace zentavi
