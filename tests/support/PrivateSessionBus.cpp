#include "PrivateSessionBus.h"

#include <stdexcept>

namespace zentavi::testing {

namespace {

// Limits each wait for output, not the whole start.
constexpr int kStartTimeoutMs = 20000;

// Returns an empty array when the time runs out or the process ends without a full line; the
// constructor takes that as a failed start.
QByteArray readLine(QProcess &process) {
    while (!process.canReadLine())
        if (!process.waitForReadyRead(kStartTimeoutMs))
            return {};
    return process.readLine().trimmed();
}

// Does nothing for a process that never started or has already ended, so stop() may run at any
// point of the start.
void end(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return;
    // The stand-in ends with its input; dbus-daemon is told to.
    process.closeWriteChannel();
    if (!process.waitForFinished(1000)) {
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished();
        }
    }
}

} // namespace

PrivateSessionBus::PrivateSessionBus(bool withScreenSaver, int inhibitReplyDelayMs) {
    const QString socket = m_dir.filePath(QStringLiteral("bus"));
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                    QStringLiteral("--address=unix:path=") + socket});
    m_address = QString::fromUtf8(readLine(m_daemon));
    if (m_address.isEmpty()) {
        // The destructor does not run when the constructor throws, so the children are ended here.
        stop();
        throw std::runtime_error("dbus-daemon did not start");
    }
    if (!withScreenSaver)
        return;
    m_screenSaver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_screenSaver.start(QStringLiteral(ZENTAVI_SCREENSAVER_STANDIN),
                        {m_address, QString::number(inhibitReplyDelayMs)});
    if (readLine(m_screenSaver) != "READY") {
        stop();
        throw std::runtime_error("the stand-in screensaver service did not start");
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    stop();
}

void PrivateSessionBus::stop() {
    end(m_screenSaver);
    end(m_daemon);
}

QStringList PrivateSessionBus::screenSaverCalls() {
    // Takes only lines already received and does not wait for more. Earlier lines stay in m_calls,
    // so each call returns the full list.
    while (m_screenSaver.canReadLine())
        m_calls << QString::fromUtf8(m_screenSaver.readLine().trimmed());
    return m_calls;
}

} // namespace zentavi::testing
