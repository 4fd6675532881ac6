// Plays the desktop's org.freedesktop.ScreenSaver service on a given bus, for the tests of
// keeping the screen awake.
//
//   zentavi_screensaver_standin BUS_ADDRESS [REPLY_DELAY_MS]
//
// REPLY_DELAY_MS holds back the answer to Inhibit (its cookie) that long after the call.
// Prints "READY" once it owns the name, then one line per call:
//   INHIBIT <cookie> <active cookies after> <application> <reason>
//   UNINHIBIT <cookie> <active cookies after>
//   UNKNOWN <cookie>          an UnInhibit of a cookie never given or already taken back
// It ends when its standard input closes.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <unistd.h>

namespace {

void say(const QString &line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

class ScreenSaverStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

  public:
    explicit ScreenSaverStandIn(int replyDelayMs) : m_replyDelayMs(replyDelayMs) {}

  public slots:
    uint Inhibit(const QString &application, const QString &reason) {
        const uint cookie = m_next++;
        m_active.insert(cookie);
        say(QStringLiteral("INHIBIT %1 %2 %3 %4")
                .arg(cookie)
                .arg(m_active.size())
                .arg(application, reason));
        if (m_replyDelayMs > 0) {
            setDelayedReply(true);
            QTimer::singleShot(
                m_replyDelayMs, this,
                [bus = connection(), reply = message().createReply(cookie)] { bus.send(reply); });
        }
        return cookie;
    }

    void UnInhibit(uint cookie) {
        if (m_active.erase(cookie))
            say(QStringLiteral("UNINHIBIT %1 %2").arg(cookie).arg(m_active.size()));
        else
            say(QStringLiteral("UNKNOWN %1").arg(cookie));
    }

  private:
    int m_replyDelayMs;
    uint m_next = 100;
    std::set<uint> m_active;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fputs("usage: zentavi_screensaver_standin BUS_ADDRESS [REPLY_DELAY_MS]\n", stderr);
        return 2;
    }
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("standin"));
    ScreenSaverStandIn service(argc == 3 ? std::atoi(argv[2]) : 0);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    say(QStringLiteral("READY"));
    return app.exec();
}

#include "ScreenSaverStandIn.moc"
