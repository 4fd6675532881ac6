#include "TvKeys.h"

#include <QApplication>
#include <QContextMenuEvent>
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
        case Qt::Key_Space:
            return TvKey::PlayOrStop;
        case Qt::Key_Menu:
            return TvKey::ControlMenu;
        case Qt::Key_I:
            return TvKey::ProgrammeInfo;
        default:
            return enter ? TvKey::Play : TvKey::None;
        }
    }
    if (held == Qt::AltModifier && enter)
        return TvKey::FullScreen;
    if (held == Qt::ShiftModifier && key == Qt::Key_F10)
        return TvKey::ControlMenu;
    return TvKey::None;
}

TvKeyFilter::TvKeyFilter(QWidget *picture, QObject *parent) : QObject(parent) {
    picture->installEventFilter(this);
    for (QWidget *part : picture->findChildren<QWidget *>())
        part->installEventFilter(this);
}

bool TvKeyFilter::eventFilter(QObject *watched, QEvent *event) {
    // Qt turns the Menu key into a context menu request before any key press reaches us.
    const bool menuKey =
        event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard;
    if (event->type() != QEvent::KeyPress && !menuKey)
        return QObject::eventFilter(watched, event);
    // The keys belong to the picture only: a menu or other popup over it gets all of its own
    // (the player's context menu is one of the picture's children).
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window()->windowType() == Qt::Popup || QApplication::activePopupWidget())
        return false;
    if (menuKey) {
        emit pressed(TvKey::ControlMenu);
        return true;
    }
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    const TvKey key = tvKeyFor(keyEvent->key(), keyEvent->modifiers());
    if (key == TvKey::None)
        return false;
    emit pressed(key);
    return true;
}

} // namespace zentavi
