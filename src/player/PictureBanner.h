#pragma once
// Lines over the bottom of the picture (the channel and what is on now and next), on a dark band
// that reads on any picture. Like the notice, a small native window inside the picture's, kept
// along its bottom edge as the picture changes size (window or full screen).

#include <QRasterWindow>

namespace zentavi {

class PictureBanner : public QRasterWindow {
    Q_OBJECT

  public:
    explicit PictureBanner(QWindow *picture);

    // An empty text hides the banner; lines too long for the picture are cut with an ellipsis.
    void setText(const QString &text);
    QString text() const { return m_text; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void place();

    QWindow *m_picture;
    QString m_text;
};

} // namespace zentavi
