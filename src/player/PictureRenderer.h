#pragma once
// Draws libmpv's picture on a thread of its own, with a GL context of its own, into the picture's
// surface. A frame that takes long (a huge picture in software GL) then holds only this thread:
// the window's clicks, menus and Close never queue behind it.
//
// Every call from the Qt thread returns at once; the work is queued to the render thread. The
// renderer uses a client handle of its own on the core it draws, so a core being retired cannot
// end before its render context has been freed here (libmpv requires that order), and whoever
// ends the core waits for that in the background.

#include <QObject>
#include <QSize>

#include <mutex>

class QImage;
class QOffscreenSurface;
class QOpenGLContext;
class QThread;
struct mpv_handle;
struct mpv_render_context;

namespace zentavi {

class MpvVideoSurface;

class PictureRenderer : public QObject {
    Q_OBJECT

  public:
    // Starts the render thread. `x11Display` goes to libmpv for hardware decoding (or null).
    PictureRenderer(MpvVideoSurface *surface, void *x11Display);

    // Draws this core from now on (null: none); the previous core's render context is freed and
    // the new one made at once, on or off screen (libmpv needs it before a file starts).
    // Returns the number renderContextCreated() names this core by.
    quint64 setCore(mpv_handle *core);
    // The surface's size in device pixels, and whether anybody can see it.
    void setTarget(QSize devicePixels, bool onScreen);
    void requestDraw();
    // The surface's native window is about to go: the renderer lets go of it before this
    // returns (waiting at most for a frame being drawn) and frees the render context. It
    // draws again once surfaceCreated() says the window is back.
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
    // Emitted on the render thread, for the core setCore() numbered `core`.
    void renderContextCreated(quint64 core, bool again);
    // After libmpv drew a frame, before it goes to the screen, with the GL context current.
    void frameRendered();

  private:
    ~PictureRenderer() override;

    // On the render thread.
    void attach(mpv_handle *client, quint64 core);
    void release();
    bool ensureRenderContext();
    void onUpdate();
    void draw();
    void takeFrameUnseen();
    void finish();
    bool makeCurrent();

    QThread *m_thread;
    quint64 m_cores = 0; // Qt thread: cores numbered so far
    MpvVideoSurface *m_surface;
    QOffscreenSurface *m_standIn; // made on the Qt thread: where the surface cannot be current
    void *m_x11Display;

    // Render thread only.
    QOpenGLContext *m_context = nullptr;
    mpv_handle *m_client = nullptr;
    quint64 m_clientNumber = 0;
    mpv_render_context *m_renderContext = nullptr;
    bool m_createdBefore = false;

    // Shared with the Qt thread.
    mutable std::mutex m_mutex;
    QSize m_size;
    bool m_onScreen = false;
    bool m_surfaceGone = false;
    bool m_drawQueued = false;
    std::mutex m_surfaceUse; // held while the surface's native window is drawn into
};

} // namespace zentavi
