/*
 * Measures what playing a file costs by driving a real player control and reading CPU time from
 * /proc. Waiting is done by running nested Qt event loops, so playback and its signals go on while
 * a function here appears to block. A caller gets a file from benchMediaFile, starts it with play,
 * and may then call measure repeatedly, which samples decoder properties and the CPU time of two
 * processes before and after the stretch.
 */
#include "PlaybackCpu.h"

#include "MpvPlayback.h"
#include "WMPLib_TLB.h"

#include <QCoreApplication>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <mpv/client.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace zentavi::bench {

namespace {

// A process's user and system time, from /proc.
double cpuSecondsOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The process name sits in parentheses and may itself hold spaces or ')', so splitting starts
    // after the last ')'. Index 0 is then the state, the third field of stat, which puts user and
    // system time (fields 14 and 15) at 11 and 12, in clock ticks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / sysconf(_SC_CLK_TCK);
}

} // namespace

QString benchMediaFile(const QString &name) {
    static bool made = false;
    const QDir folder(QStringLiteral(ZENTAVI_BENCH_MEDIA_DIR));
    if (!made) {
        QProcess maker;
        maker.setProcessChannelMode(QProcess::ForwardedChannels);
        maker.start(QStringLiteral("python3"),
                    {QStringLiteral(ZENTAVI_BENCH_MEDIA_SCRIPT), folder.absolutePath()});
        if (!maker.waitForFinished(600000) || maker.exitCode() != 0)
            throw std::runtime_error("make_bench_media.py failed");
        // Set only on success, so a call after a failure runs the script again.
        made = true;
    }
    return folder.filePath(name);
}

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool spinUntil(const std::function<bool()> &condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running the loop.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        spin(20);
    }
    return true;
}

BenchPlayer::BenchPlayer() : m_panel(std::make_unique<QWidget>()) {
    // As in the main window: the panel's client area clips the control's strip.
    m_panel->setFixedSize(534, 310);
    m_panel->move(40, 40);
    m_control = MpvPlayerControl::create();
    m_control->widget()->setParent(m_panel.get());
    m_control->widget()->setGeometry(0, 0, 534, 355);
    // No sound card on the machines this runs on; the sound is still decoded.
    setProperty("ao", QStringLiteral("null"));
    m_panel->show();
}

// Members go in reverse order of declaration: the control before the panel that holds its widget.
BenchPlayer::~BenchPlayer() = default;

bool BenchPlayer::play(const QString &file) {
    setProperty("loop-file", QStringLiteral("inf"));
    if (m_control->playState() != WMPLib_TLB::wmppsStopped)
        m_control->close();
    m_control->setURL(file);
    return spinUntil([&] { return m_control->playState() == WMPLib_TLB::wmppsPlaying; }, 30000);
}

CpuSpan BenchPlayer::measure(int ms) {
    const double cpuBefore = processCpuSeconds();
    const int droppedBefore = property("frame-drop-count").toInt();
    CpuSpan span;
    QElapsedTimer clock;
    clock.start();
    // The time is read often, and the step where the file starts over is left out.
    double last = property("playback-time").toDouble();
    double lastWall = 0;
    double timedWall = 0;
    while (clock.elapsed() < ms) {
        spin(100);
        const double now = property("playback-time").toDouble();
        const double wall = clock.nsecsElapsed() / 1e9;
        // Readings of 9.8, 9.9, 0.0 and 0.1 taken 0.1 s apart count two steps: 0.2 s played over
        // 0.2 s timed, speed 1, though 0.3 s passed.
        if (now >= last) {
            span.playedSeconds += now - last;
            timedWall += wall - lastWall;
        }
        last = now;
        lastWall = wall;
    }
    span.wallSeconds = clock.nsecsElapsed() / 1e9;
    span.cpuPercent = 100.0 * (processCpuSeconds() - cpuBefore) / span.wallSeconds;
    span.speed = timedWall > 0 ? span.playedSeconds / timedWall : 0;
    // The count starts again with the file.
    const int droppedAfter = property("frame-drop-count").toInt();
    // From 7 to 12 gives 5; from 7 to 2 gives 2.
    span.droppedFrames =
        droppedAfter >= droppedBefore ? droppedAfter - droppedBefore : droppedAfter;
    return span;
}

double BenchPlayer::processCpuSeconds() const {
    // The player and the decoder that plays for it.
    return cpuSecondsOf(QCoreApplication::applicationPid()) + cpuSecondsOf(m_control->decoderPid());
}

// Turns the asynchronous query into a blocking one: the loop ends on the reply with this request's
// number or after 5 s, which yields an empty string. The loop is also the connection's context, so
// the lambda and its references to locals are disconnected on return.
QString BenchPlayer::property(const char *name) const {
    MpvPlayback *playback = m_control->playback();
    std::optional<QString> answer;
    quint64 asked = 0;
    QEventLoop loop;
    QObject::connect(playback, &MpvPlayback::decoderProperty, &loop,
                     [&](quint64 request, const QString &text) {
                         if (request == asked) {
                             answer = text;
                             loop.quit();
                         }
                     });
    asked = playback->queryDecoderProperty(QString::fromLatin1(name));
    if (asked == 0)
        return {};
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return answer.value_or(QString());
}

void BenchPlayer::setProperty(const char *name, const QString &value) {
    if (qstrcmp(name, "ao") == 0)
        mpv_set_property_string(m_control->soundHandle(), name, value.toUtf8().constData());
    else
        m_control->playback()->setDecoderProperty(name, value.toStdString());
}

} // namespace zentavi::bench
