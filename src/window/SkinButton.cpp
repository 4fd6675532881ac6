/*
 * Makes a shape and the caption over it act as one button by filtering the events of both. Left
 * presses and releases become signals, and the shape's colour is set before each signal, so a
 * handler already finds the new one. click() goes through the same sequence without a mouse.
 */
#include "SkinButton.h"

#include <QLabel>
#include <QMouseEvent>

#include "AccessibleWindow.h"
#include "SkinShape.h"

namespace zentavi {

SkinButton::SkinButton(SkinShape *shape, QLabel *caption, QObject *parent)
    : QObject(parent), m_shape(shape) {
    shape->installEventFilter(this);
    caption->installEventFilter(this);
    // The button speaks for its caption, which would read out as a bare symbol ("↓", "×").
    hideFromAssistiveTechnology(caption);
    forgetAccessibleInterface(shape);
}

SkinButton *SkinButton::ofShape(const QWidget *shape) {
    if (!shape || !shape->parent())
        return nullptr;
    // Only direct children of the shape's parent are searched, so a button is found only when it
    // was constructed with that same widget as its parent.
    for (SkinButton *button :
         shape->parent()->findChildren<SkinButton *>(Qt::FindDirectChildrenOnly))
        if (button->m_shape == shape)
            return button;
    return nullptr;
}

void SkinButton::click() {
    // In the shape's own coordinates, as the shape is the sender of both signals: a 40 by 20 shape
    // gives (19, 9).
    const QPoint middle = m_shape->rect().center();
    m_shape->setFillColor(QColor::fromRgb(SkinShape::kGrey));
    emit pressed(m_shape, Qt::LeftButton, Qt::NoModifier, middle);
    m_shape->setFillColor(QColor::fromRgb(SkinShape::kSilver));
    emit released(m_shape, Qt::LeftButton, Qt::NoModifier, middle);
}

bool SkinButton::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: { // a double click's second press is still a press
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_shape->setFillColor(QColor::fromRgb(SkinShape::kGrey));
            emit pressed(watched, mouse->button(), mouse->modifiers(), mouse->position().toPoint());
        }
        // Consumed for the other mouse buttons too, so a right press does not travel on to the
        // widget behind.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_shape->setFillColor(QColor::fromRgb(SkinShape::kSilver));
            emit released(watched, mouse->button(), mouse->modifiers(),
                          mouse->position().toPoint());
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace zentavi
