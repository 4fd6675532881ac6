// Times from loadfile to the first picture on loopback live streams (MPEG-TS over HTTP, HLS):
//   control   our MpvPlayerControl, with its libmpv options
//   mpv CLI   the mpv command line (Debian package "mpv", needed by this benchmark only),
//             driven through its JSON IPC
// "playing" is libmpv's playback-restart (audio and video under way), the one mark all three
// report; "picture" is the first video frame seen in the widget's framebuffer, which
// video-latency-hacks shows without waiting for the sound.
// Everyone uses the null audio output: this machine has no sound card.
// Medians of interleaved rounds, with the control's ratio to the command line. Run by hand:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/player/player_first_frame_bench [rounds]

#include "DecoderSupply.h"
#include "ForkServer.h"
#include "MpvHandle.h"
#include "MpvPlayback.h"
#include "MpvPlayerControl.h"
#include "MpvVideoWidget.h"
#include "Statistics.h"
#include "StreamTestServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <mpv/client.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using zentavi::MpvPlayback;
using zentavi::MpvPlayerControl;
using zentavi::MpvVideoWidget;
using zentavi::testing::StreamTestServer;

namespace {

using zentavi::bench::cell;
using zentavi::bench::median;
using zentavi::bench::ratio;

constexpr int kSampleTimeoutMs = 20000;

struct Sample {
    std::optional<double> playingMs;
    std::optional<double> pictureMs;
};

// Runs the event loop until done() is called or the time is up.
class Wait {
  public:
    explicit Wait(int timeoutMs) { QTimer::singleShot(timeoutMs, &m_loop, &QEventLoop::quit); }
    void done() { m_loop.quit(); }
    void run() { m_loop.exec(); }

  private:
    QEventLoop m_loop;
};

// True when the middle of the widget's framebuffer shows something other than black.
bool middleIsLit(MpvVideoWidget *widget) {
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    // libmpv leaves no framebuffer bound after drawing.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, widget->context()->defaultFramebufferObject());
    const qreal ratio = widget->devicePixelRatioF();
    const int x = int(widget->width() * ratio / 2);
    const int y = int(widget->height() * ratio / 2);
    unsigned char pixels[5 * 5 * 4] = {};
    gl->glReadPixels(x - 2, y - 2, 5, 5, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    for (int i = 0; i < 5 * 5 * 4; i += 4)
        if (pixels[i] > 40 || pixels[i + 1] > 40 || pixels[i + 2] > 40)
            return true;
    return false;
}

// A player inside a Qt window: MpvPlayback (its state turns 3 at playback-restart) drawing
// into an MpvVideoWidget.
class EmbeddedSubject {
  public:
    virtual ~EmbeddedSubject() = default;

    Sample measure(const QString &url) {
        Sample sample;
        Wait wait(kSampleTimeoutMs);
        QElapsedTimer clock;
        bool armed = true;
        auto finishIfComplete = [&] {
            if (sample.playingMs && sample.pictureMs)
                wait.done();
        };
        QMetaObject::Connection onFrame =
            QObject::connect(video(), &MpvVideoWidget::frameRendered, [&] {
                if (armed && !sample.pictureMs && middleIsLit(video())) {
                    sample.pictureMs = clock.nsecsElapsed() / 1e6;
                    finishIfComplete();
                }
            });
        QMetaObject::Connection onState = watchState([&](int state) {
            if (armed && state == WMPLib_TLB::wmppsPlaying && !sample.playingMs) {
                sample.playingMs = clock.nsecsElapsed() / 1e6;
                finishIfComplete();
            }
        });
        clock.start();
        open(url);
        wait.run();
        armed = false;
        QObject::disconnect(onFrame);
        QObject::disconnect(onState);

        close();
        // The next sample starts from a dark picture.
        Wait settle(5000);
        QMetaObject::Connection onDark =
            QObject::connect(video(), &MpvVideoWidget::frameRendered, [&] {
                if (!middleIsLit(video()))
                    settle.done();
            });
        QTimer repaint;
        QObject::connect(&repaint, &QTimer::timeout, [&] { video()->redraw(); });
        repaint.start(50);
        settle.run();
        QObject::disconnect(onDark);
        return sample;
    }

  protected:
    virtual MpvVideoWidget *video() = 0;
    virtual QMetaObject::Connection watchState(std::function<void(int)> onState) = 0;
    virtual void open(const QString &url) = 0;
    virtual void close() = 0;
};

class ControlSubject : public EmbeddedSubject {
  public:
    ControlSubject() : m_control(MpvPlayerControl::create()) {
        mpv_set_property_string(m_control->soundHandle(), "ao", "null");
        m_control->widget()->show();
    }

  protected:
    MpvVideoWidget *video() override { return m_control->videoWidget(); }
    QMetaObject::Connection watchState(std::function<void(int)> onState) override {
        return QObject::connect(m_control.get(), &MpvPlayerControl::playStateChanged, onState);
    }
    void open(const QString &url) override { m_control->setURL(url); }
    void close() override { m_control->close(); }

  private:
    std::unique_ptr<MpvPlayerControl> m_control;
};

// The mpv program, kept idle between samples and told what to play over its IPC socket.
class CommandLineSubject {
  public:
    static bool available() { return !QStandardPaths::findExecutable("mpv").isEmpty(); }

    CommandLineSubject() {
        const QString socketPath = m_dir.filePath("mpv.sock");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start("mpv", {"--no-config", "--idle=yes", "--force-window=no", "--ao=null",
                                // mpv passes over software OpenGL (as under Xvfb) unless told.
                                "--vo=gpu", "--gpu-sw=yes", "--really-quiet",
                                "--input-ipc-server=" + socketPath});
        Wait wait(10000);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            m_socket.connectToServer(socketPath);
            if (m_socket.waitForConnected(100))
                wait.done();
        });
        poll.start(50);
        wait.run();
        if (m_socket.state() != QLocalSocket::ConnectedState)
            throw std::runtime_error("mpv's IPC socket did not appear");
        QObject::connect(&m_socket, &QLocalSocket::readyRead, [this] { readEvents(); });
    }

    ~CommandLineSubject() {
        send({"quit"});
        m_socket.waitForBytesWritten(1000);
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    Sample measure(const QString &url) {
        Sample sample;
        Wait wait(kSampleTimeoutMs);
        QElapsedTimer clock;
        m_onEvent = [&](const QString &event) {
            if (event == "playback-restart" && !sample.playingMs) {
                sample.playingMs = clock.nsecsElapsed() / 1e6;
                wait.done();
            }
        };
        clock.start();
        send({"loadfile", url, "replace"});
        wait.run();

        Wait idle(5000);
        m_onEvent = [&](const QString &event) {
            if (event == "idle")
                idle.done();
        };
        send({"stop"});
        idle.run();
        m_onEvent = nullptr;
        return sample;
    }

  private:
    void send(const QStringList &command) {
        const QJsonObject message{{"command", QJsonArray::fromStringList(command)}};
        m_socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + "\n");
        m_socket.flush();
    }

    void readEvents() {
        while (m_socket.canReadLine()) {
            const QJsonObject message = QJsonDocument::fromJson(m_socket.readLine()).object();
            if (message.contains("event") && m_onEvent)
                m_onEvent(message.value("event").toString());
        }
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QLocalSocket m_socket;
    std::function<void(const QString &)> m_onEvent;
};

struct Column {
    std::vector<double> playing;
    std::vector<double> picture;
    int failures = 0;
};

void record(Column &column, const Sample &sample) {
    if (!sample.playingMs) {
        ++column.failures;
        return;
    }
    column.playing.push_back(*sample.playingMs);
    if (sample.pictureMs)
        column.picture.push_back(*sample.pictureMs);
}

} // namespace

int main(int argc, char **argv) {
    // As the program does, while there is one thread.
    zentavi::setProgramForkServer(zentavi::decoder::startForkServer());
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

    StreamTestServer station;
    ControlSubject control;
    std::unique_ptr<CommandLineSubject> commandLine;
    if (CommandLineSubject::available())
        commandLine = std::make_unique<CommandLineSubject>();
    else
        std::fprintf(stderr, "mpv is not installed: no command-line column\n");

    struct Stream {
        const char *name;
        QString (*path)(int sample);
    };
    const Stream streams[] = {
        {"MPEG-TS/HTTP", [](int n) { return QStringLiteral("/live/bench-%1.ts").arg(n); }},
        {"HLS", [](int n) { return QStringLiteral("/hls/bench-%1/index.m3u8").arg(n); }},
    };
    const char *subjects[] = {"control", "mpv CLI"};

    std::map<std::pair<std::string, std::string>, Column> columns;
    int sampleNumber = 0;
    // Round 0 warms caches and shaders up and is not counted; the order rotates each round.
    for (int round = 0; round <= rounds; ++round) {
        for (const Stream &stream : streams) {
            for (int i = 0; i < 2; ++i) {
                const int subject = (round + i) % 2;
                const QString url = station.url(stream.path(++sampleNumber));
                Sample sample;
                if (subject == 0)
                    sample = control.measure(url);
                else if (commandLine)
                    sample = commandLine->measure(url);
                else
                    continue;
                if (round > 0)
                    record(columns[{stream.name, subjects[subject]}], sample);
            }
        }
        std::fprintf(stderr, "round %d/%d done\n", round, rounds);
    }

    std::printf("loadfile -> first picture on loopback live streams, median of %d rounds (ms)\n",
                rounds);
    std::printf("%-13s %-8s %9s %9s %12s\n", "stream", "mark", "control", "mpv CLI", "control/CLI");
    for (const Stream &stream : streams) {
        const Column &a = columns[{stream.name, "control"}];
        const Column &c = columns[{stream.name, "mpv CLI"}];
        std::printf("%-13s %-8s %9s %9s %12s\n", stream.name, "playing",
                    cell(a.playing, "%.0f").c_str(), cell(c.playing, "%.0f").c_str(),
                    ratio(a.playing, c.playing, "%.2fx").c_str());
        std::printf("%-13s %-8s %9s %9s %12s\n", stream.name, "picture",
                    cell(a.picture, "%.0f").c_str(), "-", "-");
        if (a.failures + c.failures)
            std::printf("%-13s failed samples: control %d, mpv CLI %d\n", stream.name, a.failures,
                        c.failures);
    }
    return 0;
}
