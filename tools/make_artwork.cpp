// Draws the window's skin (at 1x and 2x) and the program's icon set into res/. The images are
// committed; run this (target zentavi_artwork) only to change the artwork.

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>
#include <cstdio>

#include "IconSet.h"

#include "IconSet.h"

namespace {

QColor blend(const QColor &from, const QColor &to, double t) {
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t);
}

// The skin at scale times its 600 x 450 pixels: the same drawing, more pixels for dense screens.
QImage drawSkin(int scale) {
    constexpr int kFrameWidth = 7;
    constexpr int kTitleHeight = 37;
    const QRectF outline(2, 3, 596, 445); // the window's shape
    const QColor frame(0x40, 0x40, 0x40);

    QImage skin(600 * scale, 450 * scale, QImage::Format_RGB888);
    skin.fill(Qt::black);
    QPainter p(&skin);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    // Frame: dark grey at the edge, fading to the white body.
    for (int i = 0; i <= kFrameWidth; ++i) {
        p.setBrush(blend(frame, Qt::white, double(i) / kFrameWidth));
        const QRectF r = outline.adjusted(i, i, -i, -i);
        p.drawRoundedRect(r, 21.5 - i * 0.7, 21.5 - i * 0.7);
    }

    // Title band: light grey at the left to white at the right, a thin shadow below.
    const QRectF inner = outline.adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
    QPainterPath body;
    body.addRoundedRect(inner, 16.5, 16.5);
    p.setClipPath(body);
    const QRectF band(inner.left(), inner.top(), inner.width(), kTitleHeight - kFrameWidth + 3);
    QLinearGradient shade(band.topLeft(), band.topRight());
    shade.setColorAt(0.0, QColor(0xB4, 0xB8, 0xBE));
    shade.setColorAt(0.55, QColor(0xE6, 0xE8, 0xEB));
    shade.setColorAt(1.0, Qt::white);
    p.fillRect(band, shade);
    for (int i = 0; i < 3; ++i)
        p.fillRect(QRectF(band.left(), band.bottom() + i, band.width(), 1),
                   QColor(0, 0, 0, 60 - i * 20));
    p.setClipping(false);

    // The product name, white with a soft dark edge so it reads on the light band.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(19);
    QPainterPath name;
    name.addText(QPointF(24, 31), font, QStringLiteral("Zentavi"));
    p.setPen(QPen(QColor(0x50, 0x5A, 0x66, 170), 2.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(name);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(name);
    return skin;
}

// The icon on a 128-unit square; the painter scales it to the size it draws at.
void paintIcon(QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);

    const QPen outline(QColor(0x3A, 0x3F, 0x48), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Antennae and stand.
    p.setPen(outline);
    p.drawLine(QPointF(50, 24), QPointF(34, 6));
    p.drawLine(QPointF(78, 24), QPointF(94, 6));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(40, 104, 48, 14), 5, 5);
    // Cabinet.
    p.drawRoundedRect(QRectF(8, 24, 112, 84), 14, 14);
    // Screen.
    QLinearGradient blue(QPointF(0, 34), QPointF(0, 98));
    blue.setColorAt(0, QColor(0x4F, 0xA3, 0xF7));
    blue.setColorAt(1, QColor(0x10, 0x4E, 0xC4));
    p.setPen(QPen(QColor(0x3A, 0x3F, 0x48), 3));
    p.setBrush(blue);
    p.drawRoundedRect(QRectF(18, 34, 80, 64), 8, 8);
    // Knobs.
    p.setBrush(QColor(0x3A, 0x3F, 0x48));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(109, 48), 4.5, 4.5);
    p.drawEllipse(QPointF(109, 64), 4.5, 4.5);
}

QImage drawIcon(int size) {
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.scale(size / 128.0, size / 128.0);
    paintIcon(p);
    return icon;
}

bool writeScalableIcon(const QString &fileName) {
    QSvgGenerator svg;
    svg.setFileName(fileName);
    svg.setSize(QSize(128, 128));
    svg.setViewBox(QRect(0, 0, 128, 128));
    svg.setTitle(QStringLiteral("Zentavi"));
    QPainter p;
    if (!p.begin(&svg))
        return false;
    paintIcon(p);
    return p.end();
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("res"));
    bool ok = drawSkin(1).save(out.filePath(QStringLiteral("skin.png")));
    ok = drawSkin(2).save(out.filePath(QStringLiteral("skin@2x.png"))) && ok;
    // The window's icon set, and the desktop's icon theme's larger one.
    for (int size : zentavi::kIconSizes)
        ok = drawIcon(size).save(out.filePath(zentavi::iconFileName(size))) && ok;
    ok = drawIcon(zentavi::kThemeOnlyIconSize)
             .save(out.filePath(zentavi::iconFileName(zentavi::kThemeOnlyIconSize))) &&
         ok;
    ok = writeScalableIcon(out.filePath(QStringLiteral("icon.svg"))) && ok;
    if (!ok) {
        std::fprintf(stderr, "could not write the artwork into %s\n", qPrintable(out.path()));
        return 1;
    }
    return 0;
}
