#pragma once
// A short status text over the picture ("正在连接…"). The picture is a native surface that Qt
// cannot paint over, so the notice is a small native window inside it.

#include <QRasterWindow>

namespace zentavi {

class PictureNotice : public QRasterWindow {
    Q_OBJECT

  public:
    explicit PictureNotice(QWindow *picture);

    // An empty text hides the notice.
    void setText(const QString &text);
    QString text() const { return m_text; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QString m_text;
};

} // namespace zentavi
