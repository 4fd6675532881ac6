/*
 * Paints a rounded rectangle in one colour, scheduling a repaint when setFillColor() brings a
 * different one.
 */
#include "SkinShape.h"

#include <QPainter>
#include <QPainterPath>

namespace zentavi {

SkinShape::SkinShape(QWidget *parent) : QWidget(parent) {}

void SkinShape::setFillColor(const QColor &color) {
    if (m_fill == color)
        return;
    m_fill = color;
    update();
}

void SkinShape::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    // cornerSize() is a diameter and drawRoundedRect() takes radii: an 80 by 20 shape has 5, so
    // 2.5.
    const qreal radius = cornerSize() / 2.0;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

} // namespace zentavi
