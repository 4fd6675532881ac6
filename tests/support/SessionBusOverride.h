#pragma once
// This process's session bus for as long as it lives: DBUS_SESSION_BUS_ADDRESS names the given
// address, and what it named before comes back afterwards. Set it before the code under test
// first looks for the bus.

#include <QByteArray>
#include <QString>

namespace zentavi::testing {

// Where no bus listens.
inline const QString kNoSessionBus = QStringLiteral("unix:path=/nonexistent/zentavi-test-bus");

class SessionBusOverride {
  public:
    explicit SessionBusOverride(const QString &address)
        : m_hadAddress(qEnvironmentVariableIsSet(kVariable)), m_previous(qgetenv(kVariable)) {
        qputenv(kVariable, address.toUtf8());
    }
    ~SessionBusOverride() {
        if (m_hadAddress)
            qputenv(kVariable, m_previous);
        else
            qunsetenv(kVariable);
    }
    SessionBusOverride(const SessionBusOverride &) = delete;
    SessionBusOverride &operator=(const SessionBusOverride &) = delete;

  private:
    static constexpr const char *kVariable = "DBUS_SESSION_BUS_ADDRESS";

    bool m_hadAddress;
    QByteArray m_previous;
};

} // namespace zentavi::testing
