#include "PlaybackCpu.h"

#include "WMPLib_TLB.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <mpv/client.h>
#include <sys/resource.h>

#include <algorithm>
#include <stdexcept>

namespace zentavi::bench {

namespace {

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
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
    span.droppedFrames =
        droppedAfter >= droppedBefore ? droppedAfter - droppedBefore : droppedAfter;
    return span;
}

QString BenchPlayer::property(const char *name) const {
    char *value = mpv_get_property_string(m_control->mpvHandle(), name);
    const QString text = value ? QString::fromUtf8(value) : QString();
    mpv_free(value);
    return text;
}

void BenchPlayer::setProperty(const char *name, const QString &value) {
    mpv_set_property_string(m_control->mpvHandle(), name, value.toUtf8().constData());
}

} // namespace zentavi::bench
