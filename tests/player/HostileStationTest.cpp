// A station that means harm: answers built to crash libmpv, to eat memory or descriptors, to open
// ports to the whole network, or to bury the picture under subtitles. Whatever it sends, the
// process lives within bounds, binds no port the address did not name, and the next channel
// plays. Addresses such stations use in good faith still play.

#include "PlayerFixture.h"

#include "MpvVideoWidget.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

constexpr qint64 kGiB = qint64(1) << 30;
// The window must keep answering: no turn of the event loop may take this long.
constexpr qint64 kLongestStallMs = 3000;

enum class Outcome {
    CannotPlay,          // ends as "cannot play" (within `withinMs`)
    PlaysThenCannotPlay, // plays, then the station turns on it
    Plays,               // shows the test picture, moving
    Survives,            // any state: only the process and its resources count
};

struct Attack {
    const char *name;
    // "/path" on the station; @PORT@ is a free loopback port, @STATION@ the station's port,
    // @SELF_EDL@ a local EDL file that names itself.
    const char *address;
    Outcome outcome;
    qint64 growthBytes = 5 * kGiB / 2;
    bool flood = false; // datagrams of live.ts to @PORT@ while it plays
    int withinMs = 45000;
};

void PrintTo(const Attack &attack, std::ostream *out) {
    *out << attack.name;
}

quint16 freeUdpPorts() {
    // Two in a row (RTP and RTCP) that are free for now.
    for (int tries = 0; tries < 50; ++tries) {
        QUdpSocket first;
        QUdpSocket second;
        if (first.bind(QHostAddress::Any, 0) &&
            second.bind(QHostAddress::Any, first.localPort() + 1))
            return first.localPort();
    }
    return 0;
}

class HostileStationTest : public PlayerFixture, public ::testing::WithParamInterface<Attack> {
  protected:
    QString addressFor(const Attack &attack) {
        QString address = QString::fromUtf8(attack.address);
        if (address.startsWith(QLatin1Char('/')))
            address = station->url(address);
        address.replace(QLatin1String("@STATION@"), QString::number(station->port()));
        address.replace(QLatin1String("@PORT@"), QString::number(port));
        address.replace(QLatin1String("@NAME@"), QString::fromUtf8(attack.name));
        if (address == QLatin1String("@SELF_EDL@")) {
            address = folder.filePath(QStringLiteral("channel.edl"));
            QFile edl(address);
            EXPECT_TRUE(edl.open(QIODevice::WriteOnly));
            edl.write("# mpv EDL v0\n" + QFile::encodeName(address) + '\n');
        }
        return address;
    }

    // Runs the event loop until the condition holds or the resources run out.
    bool waitWatching(const std::function<bool()> &condition, int timeoutMs) {
        return waitFor([&] { return resourcesExceeded() || condition(); }, timeoutMs) &&
               !resourcesExceeded();
    }

    void play(const Attack &attack) {
        switch (attack.outcome) {
        case Outcome::CannotPlay:
            EXPECT_TRUE(
                waitWatching([&] { return player->playState() == wmppsReady; }, attack.withinMs))
                << "state " << player->playState();
            EXPECT_EQ(player->videoWidget()->notice().toStdString(), "无法播放");
            break;
        case Outcome::PlaysThenCannotPlay:
            ASSERT_TRUE(
                waitWatching([&] { return player->playState() == wmppsPlaying; }, kPlayTimeoutMs))
                << "state " << player->playState();
            EXPECT_TRUE(
                waitWatching([&] { return player->playState() == wmppsReady; }, attack.withinMs))
                << "state " << player->playState();
            break;
        case Outcome::Plays:
            ASSERT_TRUE(
                waitWatching([&] { return player->playState() == wmppsPlaying; }, kPlayTimeoutMs))
                << "state " << player->playState();
            EXPECT_TRUE(waitWatching([&] { return showsTestPicture(picture()); }, 10000))
                << "the picture is hidden";
            // Live: it goes on past the playlist's window of a few seconds.
            waitWatching([] { return false; }, 8000);
            EXPECT_EQ(player->playState(), wmppsPlaying);
            EXPECT_TRUE(pictureMoves());
            break;
        case Outcome::Survives:
            waitWatching([] { return false; }, 10000);
            break;
        }
    }

    QTemporaryDir folder;
    quint16 port = freeUdpPorts();
};

TEST_P(HostileStationTest, ProcessLivesWithinBoundsAndTheNextChannelPlays) {
    const Attack &attack = GetParam();
    ASSERT_NE(port, 0);
    const QString address = addressFor(attack);
    // The port an address names may be bound (and the next one, for RTCP); none that an answer
    // of the station names.
    std::set<quint16> named;
    if (address.contains(QStringLiteral(":%1").arg(port)) && !address.startsWith(station->url("/")))
        named = {port, static_cast<quint16>(port + 1)};
    watchResources({attack.growthBytes, 384, named});

    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
    sinceTick.start();
    ticks.start(50);

    player->setURL(address);
    if (attack.flood)
        station->flood(port, 10);
    play(attack);
    if (resourcesExceeded()) {
        // Let go before the station's answer takes the machine too.
        station->drop(0);
        player->close();
    }
    ticks.stop();
    expectResourcesBounded();
    EXPECT_LT(longestStall, kLongestStallMs) << "the event loop stalled";

    player->close();
    player->setURL(station->url("/live/after.ts"));
    EXPECT_TRUE(waitForState(wmppsPlaying)) << "state " << player->playState();
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, HostileStationTest,
    ::testing::Values(
        // libmpv opens EDL segments recursively, with no end: its stack overflows.
        Attack{"EdlNestedThroughMemory", "/hostile/edl-nest/0?depth=300", Outcome::CannotPlay},
        Attack{"EdlNamingItself", "/hostile/edl-self/@NAME@", Outcome::CannotPlay},
        Attack{"LocalEdlNamingItself", "@SELF_EDL@", Outcome::CannotPlay},
        Attack{"EdlOf600Segments", "/hostile/edl-fanout/fan?count=600", Outcome::CannotPlay},
        Attack{"FfconcatNamingItself", "/hostile/ffconcat/self", Outcome::CannotPlay},
        // Playlists inflating to tens of millions of entries: libmpv grows by some 100 MB/s.
        Attack{"HlsReloadGzipBomb", "/hostile/hls-bomb/reload/index.m3u8?after=3",
               Outcome::PlaysThenCannotPlay, 3 * kGiB / 2},
        Attack{"HlsReloadEndlessGzip", "/hostile/hls-bomb/endless/index.m3u8?after=3&endless=1",
               Outcome::PlaysThenCannotPlay, 3 * kGiB / 2},
        Attack{"HlsGzipBombAtOpen", "/hostile/m3u-bomb/open.m3u8", Outcome::CannotPlay,
               3 * kGiB / 2},
        Attack{"PlainM3uGzipBomb", "/hostile/m3u-bomb/plain.m3u?plain=1", Outcome::CannotPlay},
        // Ports open to the network, or a player that waits for callers.
        Attack{"SdpOverHttp", "/hostile/sdp/rtp.sdp?port=@PORT@", Outcome::CannotPlay},
        Attack{"SrtListener", "srt://127.0.0.1:@PORT@?mode=listener", Outcome::CannotPlay,
               5 * kGiB / 2, false, 5000},
        // FFmpeg's receive buffer, 11 million packets of 188 bytes, filled by a flood.
        Attack{"UdpHugeFifoUnderFlood", "udp://127.0.0.1:@PORT@?fifo_size=11000000",
               Outcome::Survives, kGiB / 2, true},
        // Subtitles whose drawing takes the picture and the event loop.
        Attack{"HeavySubtitles", "/files/heavy_subs.mkv", Outcome::Plays},
        // Addresses as stations write them.
        Attack{"UpperCaseScheme", "HTTP://127.0.0.1:@STATION@/live/upper.ts", Outcome::Plays},
        Attack{"HlsSegmentsWithoutExtension", "/hostile/hls-bare/seg/index.m3u8?style=seg",
               Outcome::Plays},
        Attack{"HlsSegmentsAsQueries", "/hostile/hls-bare/chunk/index.m3u8?style=chunk",
               Outcome::Plays}),
    [](const auto &info) { return std::string(info.param.name); });

// GStreamer's RTSP server on 127.0.0.1, offering RTP over UDP first (or only).
class RtspStation {
  public:
    explicit RtspStation(bool udpOnly) {
        QStringList arguments = {
            StreamTestServer::supportFile(QStringLiteral("rtsp_station.py")),
            QStringLiteral("--media"),
            QFileInfo(StreamTestServer::mediaFile(QStringLiteral("live.ts"))).path(),
            QStringLiteral("--exit-on-stdin-eof")};
        if (udpOnly)
            arguments << QStringLiteral("--udp-only");
        // Debian's python3-gi is for Debian's own interpreter.
        process.start(QStringLiteral("/usr/bin/python3"), arguments);
        if (process.waitForReadyRead(15000)) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("PORT "))
                port = line.mid(5).toUShort();
        }
    }
    ~RtspStation() {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    QString error() { return QString::fromUtf8(process.readAllStandardError()); }

    QProcess process;
    quint16 port = 0;
};

class HostileRtspTest : public PlayerFixture, public ::testing::WithParamInterface<bool> {};

// Over UDP, FFmpeg would receive RTP on ports of any address, open to the whole network.
TEST_P(HostileRtspTest, StreamComesOverTheConnectionOrNotAtAll) {
    const bool udpOnly = GetParam();
    RtspStation rtsp(udpOnly);
    if (rtsp.port == 0)
        GTEST_SKIP() << "no RTSP station (python3-gi, gir1.2-gst-rtsp-server-1.0): "
                     << rtsp.error().toStdString();
    watchResources({5 * kGiB / 2, 384, {rtsp.port, static_cast<quint16>(rtsp.port + 1)}});
    player->setURL(QStringLiteral("rtsp://127.0.0.1:%1/live").arg(rtsp.port));
    if (udpOnly) {
        EXPECT_TRUE(waitForState(wmppsReady, 45000)) << "state " << player->playState();
    } else {
        ASSERT_TRUE(waitForState(wmppsPlaying)) << "state " << player->playState();
        EXPECT_TRUE(pictureMoves());
    }
    expectResourcesBounded();
}

INSTANTIATE_TEST_SUITE_P(Offers, HostileRtspTest, ::testing::Values(false, true),
                         [](const auto &info) {
                             return std::string(info.param ? "OnlyUdp" : "UdpFirst");
                         });

} // namespace
} // namespace zentavi::testing
