#pragma once
// The picture: the decoder's frames are drawn on a render thread of its own (PictureRenderer)
// into a native surface that fills this widget, and a short notice ("正在连接…") can sit over it.
// The widget itself takes the mouse, the keys and the focus, and never waits for a frame.

#include "PictureRenderer.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QWindow>

class QOpenGLContext;

namespace zentavi {

class MpvVideoSurface;
class PictureBanner;
class PictureNotice;
class PictureRenderer;

class MpvVideoWidget : public QWidget {
    Q_OBJECT

  public:
    explicit MpvVideoWidget(PictureRenderer::FrameRelease release, QWidget *parent = nullptr);
    ~MpvVideoWidget() override;

    void setNotice(const QString &text);
    QString notice() const;
    bool isNoticeShown() const;
    // Lines over the bottom of the picture; empty hides them.
    void setBanner(const QString &text);
    QString banner() const;

    // A decoder's frame to show (its buffer goes back through the release function).
    void showFrame(quint64 decoder, std::shared_ptr<SharedFrameBuffers> buffers,
                   decoder::FrameInfo frame);
    // Black until the next frame.
    void clearPicture();
    // Whether the picture can be seen now.
    bool isOnScreen() const;

    // Draws the current picture again (or black when there is none), where it is on screen.
    void redraw();

    // The GL context the picture is drawn with, once there is one (it lives on the render
    // thread).
    QOpenGLContext *context() const;
    // The current picture drawn again off screen, at the surface's size (waits for the render
    // thread: for tests).
    QImage grabFramebuffer();

  signals:
    // Whether the picture can be seen changed (shown, hidden, minimized, uncovered).
    void onScreenChanged(bool onScreen);
    // Emitted on the render thread after a frame was drawn, before it goes to the screen,
    // with the picture's GL context current.
    void frameRendered();
    // On the render thread: a decoder's frame went to the screen (PictureRenderer::frameShown).
    void frameShown(quint64 decoder, qint64 meantNs, qint64 shownNs);
    void doubleClicked();
    // The picture's size in device pixels, or their ratio to the window's units, changed.
    void areaChanged(int deviceWidth, int deviceHeight, double devicePixelRatio);

  protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void updateTarget();
    void watchTopLevel();
    void reportArea();
    QSize deviceSize() const;

    QSize m_reportedArea;
    qreal m_reportedRatio = 0;
    QWindow *m_holder;          // what the container embeds
    MpvVideoSurface *m_surface; // inside the holder; handed to the renderer at the end
    QWidget *m_surfaceBox;
    PictureNotice *m_notice;
    PictureBanner *m_banner;
    PictureRenderer *m_renderer;
    QPointer<QWindow> m_watchedTopLevel; // the full-screen window goes while it may be watched
    bool m_reportedOnScreen = false;
};

} // namespace zentavi
