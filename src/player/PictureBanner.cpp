/*
 * Paints lines of text on a dark band in a child window along the bottom of the picture's window.
 * A new text and a size change of the picture both go through place(), which derives the band's
 * height from the line count. Painting splits the same stored text and uses the same font, so the
 * lines fill the height worked out for them.
 */
#include "PictureBanner.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

namespace zentavi {

namespace {
constexpr int kMargin = 8;
constexpr int kPadding = 6;
const QColor kBackground(20, 20, 20);
} // namespace

PictureBanner::PictureBanner(QWindow *picture) : QRasterWindow(picture), m_picture(picture) {
    setFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
             Qt::WindowDoesNotAcceptFocus);
    connect(picture, &QWindow::widthChanged, this, &PictureBanner::place);
    connect(picture, &QWindow::heightChanged, this, &PictureBanner::place);
}

void PictureBanner::setText(const QString &text) {
    m_text = text;
    if (m_text.isEmpty()) {
        hide();
        return;
    }
    place();
    show();
    raise();
    update();
}

void PictureBanner::place() {
    if (m_text.isEmpty())
        return;
    const QFontMetrics metrics(QGuiApplication::font());
    const int lines = static_cast<int>(m_text.count(QLatin1Char('\n'))) + 1;
    // With a line spacing of 16, two lines need 2 * 16 + 2 * 6 = 44 pixels; in a picture 360 high
    // the band then starts at 360 - 8 - 44 = 308.
    const int height = lines * metrics.lineSpacing() + 2 * kPadding;
    // A picture no wider than both margins would otherwise give a width of zero or less.
    const int width = std::max(1, m_picture->width() - 2 * kMargin);
    setGeometry(kMargin, std::max(0, m_picture->height() - kMargin - height), width, height);
    update();
}

void PictureBanner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(0, 0), size()), kBackground);
    const QFont font = QGuiApplication::font();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    const int width = this->width() - 2 * kPadding;
    int y = kPadding;
    bool first = true;
    for (const QString &line : m_text.split(QLatin1Char('\n'))) {
        // The channel's name in white, what is on in a softer grey.
        painter.setPen(first ? QColor(Qt::white) : QColor(220, 220, 220));
        painter.drawText(QRect(kPadding, y, width, metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(line, Qt::ElideRight, width));
        y += metrics.lineSpacing();
        first = false;
    }
}

} // namespace zentavi
