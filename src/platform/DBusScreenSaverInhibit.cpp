#include "DBusScreenSaverInhibit.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <utility>

namespace zentavi {

namespace {

// Under the player's name, where its playback messages are: this layer links no player.
Q_LOGGING_CATEGORY(lcScreenSaver, "zentavi.player", QtWarningMsg)

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
constexpr int kCallTimeoutMs = 2000;
constexpr int kGoingAwayTimeoutMs = 1000;

// The session bus where one runs, never one started on demand (libdbus would launch a
// daemon when no address is known).
QString sessionBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtimeDir.isEmpty())
        return {};
    const QString socket = QDir(runtimeDir).filePath(QStringLiteral("bus"));
    if (!QFileInfo(socket).exists())
        return {};
    return QStringLiteral("unix:path=") + socket;
}

QDBusMessage screenSaverCall(const QString &method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

DBusScreenSaverInhibit::DBusScreenSaverInhibit(QObject *parent)
    : QObject(parent),
      m_connectionName(
          QStringLiteral("zentavi-screensaver-%1").arg(reinterpret_cast<quintptr>(this), 0, 16)) {}

DBusScreenSaverInhibit::~DBusScreenSaverInhibit() {
    if (QDBusPendingCallWatcher *pending = std::exchange(m_pendingInhibit, nullptr)) {
        // Waiting delivers the reply's signal at once: not to us, we are going.
        pending->disconnect(this);
        // Bounded by the call's own timeout.
        pending->waitForFinished();
        const QDBusPendingReply<uint> reply = *pending;
        if (reply.isValid())
            m_cookie = reply.value();
        delete pending;
    }
    if (m_cookie)
        sendUnInhibit(*m_cookie, true);
    if (m_bus)
        QDBusConnection::disconnectFromBus(m_connectionName);
}

void DBusScreenSaverInhibit::setInhibited(bool inhibited) {
    if (inhibited == m_wanted)
        return;
    m_wanted = inhibited;
    reconcile();
}

bool DBusScreenSaverInhibit::connectToBus() {
    if (m_bus)
        return true;
    if (m_busTried)
        return false;
    m_busTried = true;
    const QString address = sessionBusAddress();
    if (address.isEmpty())
        return false;
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
    if (!bus.isConnected()) {
        qCDebug(lcScreenSaver) << "no session bus at" << address << bus.lastError().message();
        QDBusConnection::disconnectFromBus(m_connectionName);
        return false;
    }
    m_bus = bus;
    return true;
}

void DBusScreenSaverInhibit::reconcile() {
    // One request at a time: what is wanted now is looked at again when the reply is in.
    if (m_pendingInhibit)
        return;
    if (m_wanted && !m_cookie) {
        if (connectToBus())
            sendInhibit();
    } else if (!m_wanted && m_cookie) {
        sendUnInhibit(*std::exchange(m_cookie, std::nullopt), false);
    }
}

void DBusScreenSaverInhibit::sendInhibit() {
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Zentavi") << QStringLiteral("正在播放");
    m_pendingInhibit = new QDBusPendingCallWatcher(m_bus->asyncCall(call, kCallTimeoutMs), this);
    connect(m_pendingInhibit, &QDBusPendingCallWatcher::finished, this,
            &DBusScreenSaverInhibit::inhibitReplied);
}

void DBusScreenSaverInhibit::inhibitReplied(QDBusPendingCallWatcher *watcher) {
    const QDBusPendingReply<uint> reply = *watcher;
    watcher->deleteLater();
    m_pendingInhibit = nullptr;
    if (reply.isValid()) {
        m_cookie = reply.value();
        reconcile();
    } else {
        // No such service here: ask again only when playback starts again.
        qCDebug(lcScreenSaver) << "screensaver not inhibited:" << reply.error().message();
        m_wanted = false;
    }
}

void DBusScreenSaverInhibit::sendUnInhibit(uint cookie, bool waitForDelivery) {
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    if (waitForDelivery)
        m_bus->call(call, QDBus::Block, kGoingAwayTimeoutMs);
    else
        m_bus->asyncCall(call, kCallTimeoutMs);
}

} // namespace zentavi
