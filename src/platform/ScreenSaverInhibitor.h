#pragma once
// Keeps the screen from blanking or locking while told to: the X server's screensaver and
// power saving, and the desktop's screensaver service on the session bus, each where present.

#include <QObject>

#include <memory>

namespace zentavi {

class DBusScreenSaverInhibit;
class X11ScreenSaverSuspend;

class ScreenSaverInhibitor : public QObject {
    Q_OBJECT

  public:
    explicit ScreenSaverInhibitor(QObject *parent = nullptr);
    // Lets the screen blank again.
    ~ScreenSaverInhibitor() override;

    void setInhibited(bool inhibited);
    bool isInhibited() const { return m_inhibited; }

  private:
    std::unique_ptr<X11ScreenSaverSuspend> m_x11;
    DBusScreenSaverInhibit *m_dbus;
    bool m_inhibited = false;
};

} // namespace zentavi
