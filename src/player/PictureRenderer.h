#pragma once
// Draws the decoder's frames on a thread of its own, with a GL context of its own, into the
// picture's surface: each frame is uploaded from the buffer the decoder drew it into and scaled
// onto the surface by the GPU. A frame that takes long then holds only this thread: the window's
// clicks, menus and Close never queue behind it.
//
// Every call from the Qt thread returns at once; the work is queued to the render thread. Only
// the newest frame is drawn: one that a newer frame overtook is handed back undrawn.

#include "DecoderProtocol.h"

#include <QObject>
#include <QSize>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QImage;
class QOffscreenSurface;
class QOpenGLContext;
class QThread;

namespace zentavi {

class MpvVideoSurface;
class SharedFrameBuffers;

class PictureRenderer : public QObject {
    Q_OBJECT

  public:
    // Hands a frame's buffer back to its decoder (called on the render thread).
    using FrameRelease = std::function<void(quint64 decoder, quint32 index)>;

    PictureRenderer(MpvVideoSurface *surface, FrameRelease release);

    // A decoder's new frame, in one of its buffers.
    void showFrame(quint64 decoder, std::shared_ptr<SharedFrameBuffers> buffers,
                   decoder::FrameInfo frame);
    // Nothing to show: black until the next frame.
    void clear();
    // The surface's size in device pixels, and whether anybody can see it.
    void setTarget(QSize devicePixels, bool onScreen);
    void requestDraw();
    // The surface's native window is about to go: the renderer lets go of it before this
    // returns (waiting at most for a frame being drawn). It draws again once surfaceCreated()
    // says the window is back.
    void surfaceGoing();
    void surfaceCreated();
    // Frees everything on the render thread and ends it; the renderer deletes itself, and the
    // surface too (its native window must outlive the last frame drawn into it).
    void shutDown();

    // For tests and benchmarks: the GL context (once made) and the current picture drawn again
    // off screen, which waits for the render thread.
    QOpenGLContext *context() const;
    QImage grab();

    // Waits until every render thread has ended, at most `limit` ms; false if some have not.
    static bool waitForRenderThreads(int limitMs);

  signals:
    // After a frame was drawn, before it goes to the screen, with the GL context current.
    void frameRendered();
    // A decoder's frame went to the screen at `shownNs`, meant for `meantNs` (monotonic clock):
    // once for each frame that says when it was meant to be seen.
    void frameShown(quint64 decoder, qint64 meantNs, qint64 shownNs);

  private:
    struct PendingFrame {
        quint64 decoder = 0;
        std::shared_ptr<SharedFrameBuffers> buffers;
        decoder::FrameInfo frame;
    };

    ~PictureRenderer() override;

    // On the render thread.
    bool ensureContext();
    void upload();
    void draw();
    void blitInto(unsigned framebuffer, QSize size);
    void finish();

    QThread *m_thread;
    MpvVideoSurface *m_surface;
    QOffscreenSurface *m_standIn; // made on the Qt thread: where the surface cannot be current
    FrameRelease m_release;

    // Render thread only.
    QOpenGLContext *m_context = nullptr;
    unsigned m_texture = 0;
    unsigned m_readFramebuffer = 0;
    QSize m_textureSize;
    bool m_hasPicture = false;
    // The picture's frame, until it has been told as shown.
    std::optional<std::pair<quint64, qint64>> m_unshown;

    // Shared with the Qt thread.
    mutable std::mutex m_mutex;
    std::optional<PendingFrame> m_pending;
    bool m_cleared = false;
    QSize m_size;
    bool m_onScreen = false;
    bool m_surfaceGone = false;
    bool m_drawQueued = false;
    std::mutex m_surfaceUse; // held while the surface's native window is drawn into
};

} // namespace zentavi
