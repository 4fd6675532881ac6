#pragma once
// A native child window that shows the picture: libmpv draws straight into its own buffers and
// a swap puts them on screen, so a video frame never makes Qt recompose the widget window it
// sits in. Input passes through it to the widget below, which keeps mouse, keys and focus.

#include <QWindow>

class QOpenGLContext;

namespace zentavi {

class MpvVideoSurface : public QWindow {
    Q_OBJECT

  public:
    MpvVideoSurface();
    ~MpvVideoSurface() override;

    // Creates the GL context the first time; false when no GL context can be had or used.
    bool makeCurrent();
    void doneCurrent();
    void swapBuffers();
    QOpenGLContext *context() const { return m_context; }
    bool hasContext() const { return m_context != nullptr; }

  signals:
    // Shown, uncovered or resized: the picture must be drawn again.
    void drawNeeded();
    // The native window, and the GL context's use of it, are about to go.
    void aboutToBeDestroyed();

  protected:
    void exposeEvent(QExposeEvent *event) override;
    // A smaller window may get no expose: the picture is drawn again for its new size.
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

  private:
    QOpenGLContext *m_context = nullptr;
};

} // namespace zentavi
