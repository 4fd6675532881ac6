/*
 * Runs a pulseaudio child process whose files all live in one temporary directory, and reads back
 * what plays into it. The constructor blocks until the server's socket file exists, so address()
 * is usable as soon as the object is. sinkInputs() asks the server through pactl at that same
 * address and parses the text it prints. The destructor stops the process before the directory
 * goes away.
 */
#include "PrivateSoundServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <stdexcept>

namespace zentavi::testing {

namespace {

constexpr int kStartTimeoutMs = 20000;

} // namespace

PrivateSoundServer::PrivateSoundServer() {
    // Nothing of the machine's: no X display or session bus to register with, no user config.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")));
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("log")));
    // With -n no default script is loaded, so only the two modules given here run. Staying in the
    // foreground keeps the server this object's direct child, which terminate() and kill() can
    // reach, and an idle time of -1 keeps it alive while no client is connected.
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                    QStringLiteral("--load=module-null-sink"),
                    QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                        m_dir.filePath(QStringLiteral("native"))});
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!QFileInfo::exists(m_dir.filePath(QStringLiteral("native")))) {
        if (deadline.hasExpired() || m_server.state() == QProcess::NotRunning) {
            // A constructor that throws gets no destructor call, so the child is ended and reaped
            // here.
            m_server.kill();
            m_server.waitForFinished();
            throw std::runtime_error("pulseaudio did not start");
        }
        QThread::msleep(50);
    }
}

PrivateSoundServer::~PrivateSoundServer() {
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished();
    }
}

QString PrivateSoundServer::address() const {
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}

std::vector<QMap<QString, QString>> PrivateSoundServer::sinkInputs() const {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("-s"), address(), QStringLiteral("list"),
                                          QStringLiteral("sink-inputs")});
    pactl.waitForFinished(10000);
    std::vector<QMap<QString, QString>> inputs;
    // Takes a line such as `media.name = "a "b""` apart into media.name and a "b": the greedy
    // group runs to the last quote, so inner quotes stay in the value.
    static const QRegularExpression property(QStringLiteral("^\\s*([a-z0-9_.]+) = \"(.*)\"$"));
    for (const QString &line : QString::fromUtf8(pactl.readAllStandardOutput()).split('\n')) {
        // Each header line opens a new map that the property lines after it fill; properties
        // before the first header are dropped. If pactl prints nothing, the result is empty.
        if (line.startsWith(QLatin1String("Sink Input #")))
            inputs.emplace_back();
        else if (const QRegularExpressionMatch match = property.match(line);
                 match.hasMatch() && !inputs.empty())
            inputs.back().insert(match.captured(1), match.captured(2));
    }
    return inputs;
}

} // namespace zentavi::testing
