#pragma once
// A session bus of the test's own (dbus-daemon), optionally with the stand-in screensaver
// service (ScreenSaverStandIn.cpp) on it. Nothing of the machine's buses is used.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zentavi::testing {

class PrivateSessionBus {
  public:
    // Throws std::runtime_error when dbus-daemon or the stand-in does not start. The stand-in
    // may hold back its answers to Inhibit for a while.
    explicit PrivateSessionBus(bool withScreenSaver, int inhibitReplyDelayMs = 0);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    QString address() const { return m_address; }
    // What the stand-in service printed so far, line by line (after READY).
    QStringList screenSaverCalls();

  private:
    void stop();

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcess m_screenSaver;
    QString m_address;
    QStringList m_calls;
};

} // namespace zentavi::testing
