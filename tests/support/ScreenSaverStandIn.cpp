// Plays the desktop's org.freedesktop.ScreenSaver service on a given bus, for the player's tests.
//
//   zentavi_screensaver_standin BUS_ADDRESS
//
// Prints "READY" once it owns the name, then one line per call:
//   INHIBIT <cookie> <active cookies after> <application> <reason>
//   UNINHIBIT <cookie> <active cookies after>
//   UNKNOWN <cookie>          an UnInhibit of a cookie never given or already taken back
// It ends when its standard input closes.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QSocketNotifier>

#include <cstdio>
#include <set>
#include <unistd.h>

namespace {

void say(const QString &line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

class ScreenSaverStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

  public slots:
    uint Inhibit(const QString &application, const QString &reason) {
        const uint cookie = m_next++;
        m_active.insert(cookie);
        say(QStringLiteral("INHIBIT %1 %2 %3 %4")
                .arg(cookie)
                .arg(m_active.size())
                .arg(application, reason));
        return cookie;
    }

    void UnInhibit(uint cookie) {
        if (m_active.erase(cookie))
            say(QStringLiteral("UNINHIBIT %1 %2").arg(cookie).arg(m_active.size()));
        else
            say(QStringLiteral("UNKNOWN %1").arg(cookie));
    }

  private:
    uint m_next = 100;
    std::set<uint> m_active;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: zentavi_screensaver_standin BUS_ADDRESS\n", stderr);
        return 2;
    }
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("standin"));
    ScreenSaverStandIn service;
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
