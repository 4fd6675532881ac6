#pragma once
// The keys a TV set's remote has, pressed on the picture: the previous or next channel, play,
// play or stop, full screen, what is on (I), and the keyboard's menu keys for the control menu.
// Every other key passes on untouched (the arrows above all: after a region change they act on
// nothing).

#include <QObject>
#include <Qt>

class QWidget;

namespace zentavi {

enum class TvKey {
    None,
    PreviousChannel,
    NextChannel,
    Play,
    PlayOrStop,
    FullScreen,
    ControlMenu,
    ProgrammeInfo,
};

TvKey tvKeyFor(int key, Qt::KeyboardModifiers modifiers);

// Watches the picture's widgets, wherever they are shown (the window or the full screen), and
// reports the TV keys pressed on them instead of delivering them, while no popup (the player's
// menu) has the keyboard.
class TvKeyFilter : public QObject {
    Q_OBJECT

  public:
    TvKeyFilter(QWidget *picture, QObject *parent);

  signals:
    void pressed(zentavi::TvKey key);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace zentavi
