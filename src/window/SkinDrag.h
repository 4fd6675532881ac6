#pragma once
// Dragging the skin moves the window. A press of any mouse button on the skin is emitted; the
// window's handler then starts the move. The window manager moves the window as if its title
// bar were dragged, but it is told that the left button drags, and would not end a move made
// with another one (openbox does not); those moves, and every move where no window manager
// takes it, follow the pointer by hand until the button is released.

#include <QObject>
#include <QPoint>

class QWidget;

namespace zentavi {

class SkinDrag : public QObject {
    Q_OBJECT
  public:
    SkinDrag(QWidget *skin, QWidget *window);

    // Moves the window with the pointer until the pressed button is released.
    void start(Qt::MouseButton button);

  signals:
    void pressed(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QWidget *m_window;
    bool m_movingByHand = false;
    QPoint m_pointerOffset; // from the window's corner, while moving by hand
};

} // namespace zentavi
