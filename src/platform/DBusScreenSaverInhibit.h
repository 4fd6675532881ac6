#pragma once
// Asks the desktop's org.freedesktop.ScreenSaver on the session bus not to blank the screen,
// holding at most one cookie at a time. Without a session bus, or without the service on it,
// nothing happens: the bus is never started on demand, and no call is waited for while the
// program runs.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

class QDBusPendingCallWatcher;

namespace zentavi {

class DBusScreenSaverInhibit : public QObject {
    Q_OBJECT

  public:
    explicit DBusScreenSaverInhibit(QObject *parent = nullptr);
    // Gives the cookie back, waiting a moment for the bus: the program is going.
    ~DBusScreenSaverInhibit() override;

    void setInhibited(bool inhibited);

  private:
    bool connectToBus();
    void reconcile();
    void sendInhibit();
    void sendUnInhibit(uint cookie, bool waitForDelivery);
    void inhibitReplied(QDBusPendingCallWatcher *watcher);

    QString m_connectionName;
    std::optional<QDBusConnection> m_bus; // once connected
    bool m_busTried = false;
    bool m_wanted = false;
    QDBusPendingCallWatcher *m_pendingInhibit = nullptr;
    std::optional<uint> m_cookie;
};

} // namespace zentavi
