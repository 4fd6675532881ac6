#include "SharpSkin.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <cmath>

namespace zentavi {

QPixmap skinForRatio(const QImage &skin1x, const QImage &skin2x, qreal ratio) {
    const bool fromLarger = ratio > 1.0 && !skin2x.isNull();
    // In image pixels: an "@2x" file comes with a ratio of 2 from QImage's loader already.
    QImage source = fromLarger ? skin2x : skin1x;
    source.setDevicePixelRatio(1.0);
    const qreal sourceRatio = fromLarger ? 2.0 : 1.0;
    if (ratio == sourceRatio) {
        QPixmap pixmap = QPixmap::fromImage(source);
        pixmap.setDevicePixelRatio(sourceRatio);
        return pixmap;
    }
    // Every device pixel the window covers, the last part-covered row and column included.
    const QSize logical = source.size() / sourceRatio;
    const QSize device(static_cast<int>(std::ceil(logical.width() * ratio - 1e-9)),
                       static_cast<int>(std::ceil(logical.height() * ratio - 1e-9)));
    QImage scaled(device, QImage::Format_RGB32);
    scaled.fill(Qt::black);
    {
        // The exact factor, not the rounded size, so the frame lines up with the window's shape.
        QPainter painter(&scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(ratio / sourceRatio, ratio / sourceRatio);
        painter.drawImage(0, 0, source);
    }
    QPixmap pixmap = QPixmap::fromImage(scaled);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

namespace {

class SkinKeeper : public QObject {
  public:
    SkinKeeper(QLabel *label, const QString &skin1xFile, const QString &skin2xFile)
        : QObject(label), m_label(label), m_skin1xFile(skin1xFile), m_skin2xFile(skin2xFile) {
        show();
        label->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::ScreenChangeInternal)
            show();
        return false;
    }

  private:
    void show() {
        const qreal ratio = m_label->devicePixelRatioF();
        if (ratio == m_shownRatio)
            return;
        m_shownRatio = ratio;
        // Read when needed: the images are not kept besides the pixmap shown.
        m_label->setPixmap(skinForRatio(QImage(m_skin1xFile),
                                        ratio > 1.0 ? QImage(m_skin2xFile) : QImage(), ratio));
    }

    QLabel *m_label;
    QString m_skin1xFile;
    QString m_skin2xFile;
    qreal m_shownRatio = 0;
};

} // namespace

void showSharpSkin(QLabel *label, const QString &skin1xFile, const QString &skin2xFile) {
    new SkinKeeper(label, skin1xFile, skin2xFile);
}

} // namespace zentavi
