#pragma once
// A skin button: a shape with its caption over it, acting as one button. A left press turns the
// shape grey and a left release turns it silver again; each then emits, with the control that
// was pressed (shape or caption), the button, the keys held and the position in that control.
// Other mouse buttons do nothing. The pressed control keeps the mouse until the release, so the
// release reaches it wherever the pointer is by then.

#include <QObject>
#include <QPoint>
#include <QStringList>

class QLabel;
class QWidget;

namespace zentavi {

class SkinShape;

class SkinButton : public QObject {
    Q_OBJECT
  public:
    SkinButton(SkinShape *shape, QLabel *caption, QObject *parent);

    SkinShape *shape() const { return m_shape; }
    // The skin button whose shape this is, if any.
    static SkinButton *ofShape(const QWidget *shape);

    // The keys that do what the button does, as assistive technology lists them: the key on
    // the picture first, then the one that works anywhere.
    void setKeyBindings(const QStringList &keys) { m_keyBindings = keys; }
    const QStringList &keyBindings() const { return m_keyBindings; }

  public slots:
    // A left click on the shape's middle, press and release, as the mouse makes it.
    void click();

  signals:
    void pressed(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);
    void released(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    SkinShape *m_shape;
    QStringList m_keyBindings;
};

} // namespace zentavi
