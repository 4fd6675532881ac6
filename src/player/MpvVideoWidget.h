#pragma once
// The picture: libmpv draws the video on a render thread of its own (PictureRenderer) into a
// native surface that fills this widget, and a short notice ("正在连接…") can sit over it. The
// widget itself takes the mouse, the keys and the focus, and never waits for a frame.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QWindow>

class QOpenGLContext;
struct mpv_handle;

namespace zentavi {

class MpvVideoSurface;
class PictureNotice;
class PictureRenderer;

class MpvVideoWidget : public QWidget {
    Q_OBJECT

  public:
    explicit MpvVideoWidget(mpv_handle *mpv, QWidget *parent = nullptr);
    ~MpvVideoWidget() override;

    void setNotice(const QString &text);
    QString notice() const;
    bool isNoticeShown() const;

    // Lets go of the core: its render context is freed on the render thread, and the core can
    // end only after that (whoever ends it waits in the background).
    void releaseRenderContext();
    // The X display handed to libmpv with the render context, if any (for diagnostics).
    void *x11Display() const { return m_x11Display; }
    // Draws another core from now on; the old one's render context goes first, quietly (the
    // caller knows what plays).
    void setCore(mpv_handle *mpv);

    // Draws the current picture again (or black when there is none), where it is on screen.
    void redraw();

    // The GL context the picture is drawn with, once there is one (it lives on the render
    // thread).
    QOpenGLContext *context() const;
    // The current picture drawn again off screen, at the surface's size (waits for the render
    // thread: for tests).
    QImage grabFramebuffer();

  signals:
    // The current core's render context exists (again after it was lost with its surface, or
    // for a new core); `again` is false the first time.
    void renderContextCreated(bool again);
    // The render context is about to go with its surface.
    void renderContextLost();
    // Emitted on the render thread after libmpv drew a frame, before it goes to the screen,
    // with the picture's GL context current.
    void frameRendered();
    void doubleClicked();
    // The picture's size in device pixels, or their ratio to the window's units, changed.
    void areaChanged(int deviceWidth, int deviceHeight, double devicePixelRatio);

  protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    bool isOnScreen() const;
    void updateTarget();
    void watchTopLevel();
    void reportArea();
    QSize deviceSize() const;

    void *m_x11Display = nullptr;
    QSize m_reportedArea;
    qreal m_reportedRatio = 0;
    QWindow *m_holder;          // what the container embeds
    MpvVideoSurface *m_surface; // inside the holder; handed to the renderer at the end
    QWidget *m_surfaceBox;
    PictureNotice *m_notice;
    PictureRenderer *m_renderer;
    QPointer<QWindow> m_watchedTopLevel; // the full-screen window goes while it may be watched
    bool m_hasCore = false;
    quint64 m_core = 0; // the renderer's number for the core drawn now
};

} // namespace zentavi
