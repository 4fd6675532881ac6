#include "TvKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace zentavi {

TvKey tvKeyFor(int key, Qt::KeyboardModifiers modifiers) {
    // The keypad's Enter carries the keypad modifier; it is the same key to a viewer.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (held == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_PageUp:
            return TvKey::PreviousChannel;
        case Qt::Key_PageDown:
            return TvKey::NextChannel;
        case Qt::Key_F11:
            return TvKey::FullScreen;
        default:
            return enter ? TvKey::Play : TvKey::None;
        }
    }
    if (held == Qt::AltModifier && enter)
        return TvKey::FullScreen;
    return TvKey::None;
}

TvKeyFilter::TvKeyFilter(QWidget *picture, QObject *parent) : QObject(parent) {
    picture->installEventFilter(this);
    for (QWidget *part : picture->findChildren<QWidget *>())
        part->installEventFilter(this);
}

bool TvKeyFilter::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    // The keys belong to the picture only: a menu or other popup over it gets all of its own
    // (the player's context menu is one of the picture's children).
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window()->windowType() == Qt::Popup || QApplication::activePopupWidget())
        return false;
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    const TvKey key = tvKeyFor(keyEvent->key(), keyEvent->modifiers());
    if (key == TvKey::None)
        return false;
    emit pressed(key);
    return true;
}

} // namespace zentavi
