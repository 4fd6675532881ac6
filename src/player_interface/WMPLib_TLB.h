#pragma once
// The binding the main window uses to drive its player control. The real control plays through
// libmpv (player/MpvPlayerControl.h); tests put a recording fake behind the same interface.
// A call that fails throws a std::exception-derived error in the caller.

#include <QSize>
#include <QString>
#include <functional>

class QWidget;

namespace WMPLib_TLB {

// The player's numbering of its states.
enum PlayState : int {
    wmppsUndefined = 0, // nothing open
    wmppsStopped = 1,
    wmppsPaused = 2,
    wmppsPlaying = 3,
    wmppsScanForward = 4,
    wmppsScanReverse = 5,
    wmppsBuffering = 6,
    wmppsWaiting = 7,
    wmppsMediaEnded = 8,
    wmppsTransitioning = 9, // opening
    wmppsReady = 10,
    wmppsReconnecting = 11,
};

// The control's display size: its picture over its own strip.
inline constexpr QSize kDisplaySize{534, 355};

class TWindowsMediaPlayer {
  public:
    virtual ~TWindowsMediaPlayer() = default;

    virtual int playState() = 0;
    // What the player says of its state, as its picture shows it ("正在连接… 2/3"). Optional.
    virtual QString status() { return {}; }
    // Stops playback and lets go of the current stream; afterwards nothing is open.
    virtual void close() = 0;
    // Opens the address and plays it at once; an empty address leaves nothing playing.
    virtual void setURL(const QString &url) = 0;
    // The name the next setURL plays under: the desktop shows it for the sound (its volume
    // control lists the program's streams by it). Optional: a player may ignore it.
    virtual void setNextMediaTitle(const QString &title) { static_cast<void>(title); }
    // True fills the screen; the way back is the control's own.
    virtual void setFullScreen(bool fullScreen) = 0;
    // Only works once the window is visible.
    virtual void takeFocus() = 0;
    // A few lines over the bottom of the picture (what is on); empty hides them. While shown
    // they are the picture's description for a screen reader. Optional.
    virtual void setBanner(const QString &text) { static_cast<void>(text); }

    // The control as it sits in a window, which may parent it; the player deletes it.
    virtual QWidget *widget() = 0;

    // Events, set by whoever drives the player: after playState() changed (with the new state),
    // and after status() changed.
    std::function<void(int newState)> OnPlayStateChange;
    std::function<void()> OnStatusChange;
};

} // namespace WMPLib_TLB
