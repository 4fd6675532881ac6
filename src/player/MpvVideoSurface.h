#pragma once
// A native child window that shows the picture: libmpv draws straight into its own buffers (on
// the render thread, see PictureRenderer) and a swap puts them on screen, so a video frame never
// makes Qt recompose the widget window it sits in. Input passes through it to the widget below,
// which keeps mouse, keys and focus.

#include <QWindow>

namespace zentavi {

class MpvVideoSurface : public QWindow {
    Q_OBJECT

  public:
    explicit MpvVideoSurface(QWindow *parent = nullptr);

  signals:
    // Shown, uncovered or resized: the picture must be drawn again.
    void drawNeeded();
    // The native window is about to go (or has been made again).
    void aboutToBeDestroyed();
    void created();

  protected:
    void exposeEvent(QExposeEvent *event) override;
    // A smaller window may get no expose: the picture is drawn again for its new size.
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
};

} // namespace zentavi
