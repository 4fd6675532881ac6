#pragma once
// Keeps the X server's screensaver and display power saving from starting, through Qt's own X
// connection: the server drops a suspension by itself when that connection goes.
// Does nothing where Qt does not run on X11 or the server lacks the extensions.

#include <QTimer>

typedef struct _XDisplay Display;

namespace zentavi {

class X11ScreenSaverSuspend {
  public:
    X11ScreenSaverSuspend();
    ~X11ScreenSaverSuspend();
    X11ScreenSaverSuspend(const X11ScreenSaverSuspend &) = delete;
    X11ScreenSaverSuspend &operator=(const X11ScreenSaverSuspend &) = delete;

    void setSuspended(bool suspended);
    bool isSuspended() const { return m_suspended; }

  private:
    void probe();
    void resetIdleTime();

    Display *m_display = nullptr;
    bool m_probed = false;
    bool m_canSuspend = false; // MIT-SCREEN-SAVER 1.1 or later
    bool m_hasDpms = false;
    bool m_suspended = false;
    bool m_dpmsDisabledHere = false;
    // Desktop shells that watch the idle time themselves see the player as active too.
    QTimer m_heartbeat;
};

} // namespace zentavi
