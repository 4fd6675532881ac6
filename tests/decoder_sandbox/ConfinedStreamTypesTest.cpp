// Every kind of stream the player plays, played by libmpv inside the decoder's confinement:
// pictures rendered into the shared buffer and sound arriving on the pipe, software decoded.
// A system call or path the confinement lacks shows here as a child killed or a stream that
// never plays.
#include <gtest/gtest.h>

#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "ConfinedPlayback.h"
#include "StreamSource.h"
#include "StreamTestServer.h"

namespace zentavi::testing {
namespace {

enum class Served {
    Station, // a path on the loopback HTTP station
    Named,   // the same, asked for by name (localhost): glibc's name lookup runs confined
    Mms,     // "<scheme>:<path>": a path on the station over MMS
    Disk,    // a file of the test media, handed over open as fd://N
    Source,  // a live source of that kind (StreamSource)
    AsIs,    // the address itself
};

struct StreamType {
    const char *name;
    Served served;
    const char *where;
    bool video;
};

void PrintTo(const StreamType &type, std::ostream *out) {
    *out << type.name;
}

class ConfinedStreamTypes : public ::testing::TestWithParam<StreamType> {
  protected:
    static void SetUpTestSuite() { s_station = new StreamTestServer; }
    static void TearDownTestSuite() {
        delete s_station;
        s_station = nullptr;
    }
    void TearDown() override {
        if (m_file >= 0)
            ::close(m_file);
    }

    std::string addressFor(const StreamType &type) {
        const QString where = QString::fromLatin1(type.where);
        switch (type.served) {
        case Served::Station:
            return s_station->url(where).toStdString();
        case Served::Named:
            return s_station->url(where)
                .replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"))
                .toStdString();
        case Served::Mms:
            return s_station->url(where.section(QLatin1Char(':'), 1))
                .replace(0, 4, where.section(QLatin1Char(':'), 0, 0))
                .toStdString();
        case Served::Disk:
            m_file = ::open(StreamTestServer::mediaFile(where).toLocal8Bit().constData(),
                            O_RDONLY | O_CLOEXEC);
            return "fd://" + std::to_string(m_file);
        case Served::Source:
            m_source = std::make_unique<StreamSource>(where);
            return m_source->url().toStdString();
        case Served::AsIs:
            break;
        }
        return type.where;
    }

    static StreamTestServer *s_station;
    std::unique_ptr<StreamSource> m_source;
    int m_file = -1;
};

StreamTestServer *ConfinedStreamTypes::s_station = nullptr;

TEST_P(ConfinedStreamTypes, Plays) {
    const StreamType &type = GetParam();
    PlaybackGoal goal;
    if (!type.video)
        goal.frames = 0;
    const PlaybackReport report = playConfined(addressFor(type), {}, goal);
    EXPECT_EQ(report.childSignal, 0) << "killed by signal " << report.childSignal << "\n"
                                     << report.notes;
    EXPECT_GE(report.pcmBytes, goal.pcmBytes) << report.notes;
    if (type.video) {
        EXPECT_GE(report.frames, goal.frames) << report.notes;
        EXPECT_GE(report.distinctFrames, 2) << "the picture does not move\n" << report.notes;
    }
    EXPECT_EQ(report.notes.find("confinement:"), std::string::npos) << report.notes;
}

INSTANTIATE_TEST_SUITE_P(
    Types, ConfinedStreamTypes,
    ::testing::Values(
        StreamType{"HlsMediaPlaylist", Served::Station, "/hls/media/index.m3u8", true},
        StreamType{"HlsMasterPlaylist", Served::Station, "/hls/master/master.m3u8", true},
        StreamType{"HlsAes128", Served::Station, "/hls/aes/aes/index.m3u8", true},
        StreamType{"HlsFragmentedMp4", Served::Station, "/hls/fmp4/fmp4/index.m3u8", true},
        StreamType{"HlsAudioOnly", Served::Station, "/hls/aac/aac/index.m3u8", false},
        StreamType{"MpegTsOverHttp", Served::Station, "/onair/channel.ts", true},
        StreamType{"MpegTsByName", Served::Named, "/onair/channel.ts", true},
        StreamType{"Udp", Served::Source, "udp", true},
        StreamType{"Multicast", Served::Source, "multicast", true},
        StreamType{"Rtp", Served::Source, "rtp", true},
        StreamType{"Rtsp", Served::Source, "rtsp", true},
        StreamType{"Rtmp", Served::Source, "rtmp", true},
        StreamType{"MkvOverHttp", Served::Station, "/files/film.mkv", true},
        StreamType{"Mp4OverHttp", Served::Station, "/files/film.mp4", true},
        StreamType{"MkvFile", Served::Disk, "film.mkv", true},
        StreamType{"Mp4File", Served::Disk, "film.mp4", true},
        StreamType{"Hevc", Served::Station, "/loop/hevc.ts", true},
        StreamType{"Mpeg2Video", Served::Station, "/loop/mpeg2.ts", true},
        StreamType{"Ac3Audio", Served::Station, "/loop/ac3.ts", true},
        StreamType{"Mmsh", Served::Mms, "mmsh:/mms/channel.asf", true},
        StreamType{"AsfOverHttp", Served::Station, "/files/film.asf", true},
        StreamType{"TestCard", Served::AsIs,
                   "av://lavfi:testsrc2=size=640x360:rate=25[out0];"
                   "sine=frequency=440:sample_rate=48000[out1]",
                   true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zentavi::testing
