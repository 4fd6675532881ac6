/*
 * Reports presses on the skin and, once start() is called, moves the window through the window
 * system or by hand. By hand, start() stores the pointer's offset and the filter applies it to
 * each mouse move.
 */
#include "SkinDrag.h"

#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace zentavi {

SkinDrag::SkinDrag(QWidget *skin, QWidget *window) : QObject(skin), m_window(window) {
    skin->installEventFilter(this);
}

void SkinDrag::start(Qt::MouseButton button) {
    if (QWindow *window = m_window->windowHandle();
        button == Qt::LeftButton && window && window->startSystemMove())
        return;
    m_movingByHand = true;
    // Both are global positions: pointer (500, 300) and window (420, 260) give (80, 40), so a
    // pointer at (510, 300) later puts the window at (430, 260).
    m_pointerOffset = QCursor::pos() - m_window->pos();
}

bool SkinDrag::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        emit pressed(watched, mouse->button(), mouse->modifiers(), mouse->position().toPoint());
        return true;
    }
    case QEvent::MouseMove:
        if (!m_movingByHand)
            return false;
        m_window->move(QCursor::pos() - m_pointerOffset);
        return true;
    case QEvent::MouseButtonRelease:
        // buttons() holds those still down, so releasing one of two keeps the move going.
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
            m_movingByHand = false;
        return true;
    default:
        return false;
    }
}

} // namespace zentavi
