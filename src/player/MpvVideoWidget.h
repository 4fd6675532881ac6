#pragma once
// The picture: libmpv draws the video through its OpenGL render API into a native surface that
// fills this widget, and a short notice ("正在连接…") can sit over it. The widget itself takes
// the mouse, the keys and the focus.

#include <QImage>
#include <QWidget>

class QOpenGLContext;
struct mpv_handle;
struct mpv_render_context;

namespace zentavi {

class MpvVideoSurface;
class PictureNotice;

class MpvVideoWidget : public QWidget {
    Q_OBJECT

  public:
    // The core must outlive the widget's render context: call releaseRenderContext() before
    // ending the core.
    explicit MpvVideoWidget(mpv_handle *mpv, QWidget *parent = nullptr);
    ~MpvVideoWidget() override;

    void setNotice(const QString &text);
    QString notice() const;
    bool isNoticeShown() const;

    void releaseRenderContext();
    // The X display handed to libmpv with the render context, if any (for diagnostics).
    void *x11Display() const { return m_x11Display; }
    // Draws another core from now on; the old one's render context goes first, quietly (the
    // caller knows what plays).
    void setCore(mpv_handle *mpv);

    // Draws the current picture again (or black when there is none), where it is on screen.
    void redraw();

    // The GL context the picture is drawn with, once there is one.
    QOpenGLContext *context() const;
    // The current picture drawn again off screen, at the surface's size.
    QImage grabFramebuffer();

  signals:
    // The render context exists again after it was lost with its surface; `again` is false the
    // first time.
    void renderContextCreated(bool again);
    // The render context is about to go with its surface.
    void renderContextLost();
    // Emitted after libmpv drew a frame, before it goes to the screen, with the surface's GL
    // context current.
    void frameRendered();
    void doubleClicked();
    // The picture's size in device pixels, or their ratio to the window's units, changed.
    void areaChanged(int deviceWidth, int deviceHeight, double devicePixelRatio);

  protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private slots:
    void onRenderUpdate();

  private:
    bool isOnScreen() const;
    void takeFrameUnseen();
    void reportArea();
    QSize deviceSize() const;
    bool ensureRenderContext();
    void createRenderContext();
    void freeRenderContext();

    mpv_handle *m_mpv;
    mpv_render_context *m_renderContext = nullptr;
    void *m_x11Display = nullptr;
    bool m_createdBefore = false;
    QSize m_reportedArea;
    qreal m_reportedRatio = 0;
    MpvVideoSurface *m_surface;
    QWidget *m_surfaceBox;
    PictureNotice *m_notice;
};

} // namespace zentavi
