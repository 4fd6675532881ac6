/*
 * Shows one status text in a small child window near the picture's top left corner. The window is
 * fitted to the text when it is set, measured with the application font that painting uses too; as
 * that corner stays put, a resized picture needs no new placement.
 */
#include "PictureNotice.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

namespace zentavi {

namespace {
constexpr int kMargin = 8;
constexpr int kPaddingX = 6;
constexpr int kPaddingY = 2;
const QColor kBackground(40, 40, 40);
} // namespace

PictureNotice::PictureNotice(QWindow *picture) : QRasterWindow(picture) {
    setFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
             Qt::WindowDoesNotAcceptFocus);
}

void PictureNotice::setText(const QString &text) {
    m_text = text;
    if (m_text.isEmpty()) {
        hide();
        return;
    }
    const QFontMetrics metrics(QGuiApplication::font());
    // A text 60 pixels wide gets a window 72 wide.
    setGeometry(kMargin, kMargin, metrics.horizontalAdvance(m_text) + 2 * kPaddingX,
                metrics.height() + 2 * kPaddingY);
    show();
    update();
}

void PictureNotice::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(0, 0), size()), kBackground);
    painter.setPen(Qt::white);
    painter.setFont(QGuiApplication::font());
    painter.drawText(QRect(QPoint(0, 0), size()), Qt::AlignCenter, m_text);
}

} // namespace zentavi
