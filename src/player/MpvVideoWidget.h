#pragma once
// The picture: libmpv draws the video into this widget through its OpenGL render API, and a
// short notice ("正在连接…") can sit over it.

#include <QOpenGLWidget>

class QLabel;
struct mpv_handle;
struct mpv_render_context;

namespace zentavi {

class MpvVideoWidget : public QOpenGLWidget {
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

  signals:
    // The render context exists again after its GL context was replaced (the widget moved to
    // another window); `again` is false the first time.
    void renderContextCreated(bool again);
    // The render context is about to go with its GL context.
    void renderContextLost();
    // Emitted inside paintGL after libmpv drew a frame, with the widget's context current.
    void frameRendered();
    void doubleClicked();
    // The picture's size in device pixels, or their ratio to the window's units, changed.
    void areaChanged(int deviceWidth, int deviceHeight, double devicePixelRatio);

  protected:
    void initializeGL() override;
    void paintGL() override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private slots:
    void onRenderUpdate();

  private:
    bool isOnScreen() const;
    void takeFrameUnseen();
    void placeNotice();
    void reportArea();
    void createRenderContext();
    void freeRenderContext();

    mpv_handle *m_mpv;
    mpv_render_context *m_renderContext = nullptr;
    void *m_x11Display = nullptr;
    bool m_createdBefore = false;
    QSize m_reportedArea;
    qreal m_reportedRatio = 0;
    QLabel *m_notice;
};

} // namespace zentavi
