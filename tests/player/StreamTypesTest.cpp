// Every kind of stream a channel list leads to, played by the real player control: the
// protocols, playlists, containers and codecs that TV over IP comes in.

#include "PlayerFixture.h"

#include "StreamSource.h"

#include <QStringList>

#include <memory>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

enum class Served {
    Station, // a path on the loopback HTTP station
    Mms,     // "<scheme>:<path>": a path on the station, asked for over MMS
    Disk,    // a file of the test media
    Source,  // a live source of that kind (StreamSource)
    AsIs,    // the address itself
};

struct StreamType {
    const char *name;
    Served served;
    const char *where;
    const char *video; // the codec mpv reports; nullptr for sound alone
    const char *audio; // or the names it may go by, split by '|'
};

void PrintTo(const StreamType &param, std::ostream *out) {
    *out << param.name;
}

class StreamTypeTest : public PlayerFixture, public ::testing::WithParamInterface<StreamType> {
  protected:
    QString addressFor(const StreamType &type) {
        const QString where = QString::fromLatin1(type.where);
        switch (type.served) {
        case Served::Station:
            return station->url(where);
        case Served::Mms: // "http" of the station's address becomes the scheme
            return station->url(where.section(QLatin1Char(':'), 1))
                .replace(0, 4, where.section(QLatin1Char(':'), 0, 0));
        case Served::Disk:
            return StreamTestServer::mediaFile(where);
        case Served::Source:
            source = std::make_unique<StreamSource>(where);
            return source->url();
        case Served::AsIs:
            break;
        }
        return where;
    }

    std::unique_ptr<StreamSource> source;
};

TEST_P(StreamTypeTest, Plays) {
    const StreamType &type = GetParam();
    player->setURL(addressFor(type));
    ASSERT_TRUE(waitForState(wmppsPlaying)) << "state " << player->playState();

    if (type.video) {
        // Every picture is testsrc2's: drawn, then moving on.
        EXPECT_TRUE(waitFor([&] { return showsTestPicture(picture()); }, 10000));
        EXPECT_TRUE(pictureMoves());
        EXPECT_EQ(mpvProperty("video-format"), QLatin1String(type.video));
    } else {
        // No picture: the sound's clock runs on.
        bool ok = false;
        const double start = mpvProperty("time-pos").toDouble(&ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(waitFor([&] { return mpvProperty("time-pos").toDouble() > start + 1; }, 10000));
    }
    const QStringList audio = QString::fromLatin1(type.audio).split(QLatin1Char('|'));
    EXPECT_TRUE(waitFor([&] { return audio.contains(mpvProperty("audio-codec-name")); }, 10000))
        << "audio codec: " << mpvProperty("audio-codec-name").toStdString();
    EXPECT_EQ(mpvProperty("audio-params/samplerate"), QLatin1String("48000"));
}

INSTANTIATE_TEST_SUITE_P(
    Types, StreamTypeTest,
    ::testing::Values(
        StreamType{"HlsMediaPlaylist", Served::Station, "/hls/media/index.m3u8", "h264", "aac"},
        StreamType{"HlsMasterPlaylist", Served::Station, "/hls/master/master.m3u8", "h264", "aac"},
        StreamType{"HlsAes128", Served::Station, "/hls/aes/aes/index.m3u8", "h264", "aac"},
        StreamType{"HlsFragmentedMp4", Served::Station, "/hls/fmp4/fmp4/index.m3u8", "h264", "aac"},
        StreamType{"HlsAudioOnly", Served::Station, "/hls/aac/aac/index.m3u8", nullptr, "aac"},
        // Joined mid-broadcast, between key frames, as a viewer switching over does.
        StreamType{"MpegTsOverHttp", Served::Station, "/onair/channel.ts", "h264", "aac"},
        StreamType{"Udp", Served::Source, "udp", "h264", "aac"},
        StreamType{"Multicast", Served::Source, "multicast", "h264", "aac"},
        StreamType{"Rtp", Served::Source, "rtp", "h264", "aac"},
        StreamType{"Rtsp", Served::Source, "rtsp", "h264", "aac"},
        StreamType{"Rtmp", Served::Source, "rtmp", "h264", "aac"},
        StreamType{"MkvOverHttp", Served::Station, "/files/film.mkv", "h264", "aac"},
        StreamType{"Mp4OverHttp", Served::Station, "/files/film.mp4", "h264", "aac"},
        StreamType{"MkvFile", Served::Disk, "film.mkv", "h264", "aac"},
        StreamType{"Mp4File", Served::Disk, "film.mp4", "h264", "aac"},
        StreamType{"Hevc", Served::Station, "/loop/hevc.ts", "hevc", "aac"},
        // MPEG audio layer II: named by the stream type (mp3) until a frame is parsed; the mp3
        // decoder plays every layer.
        StreamType{"Mpeg2Video", Served::Station, "/loop/mpeg2.ts", "mpeg2video", "mp2|mp3"},
        StreamType{"Ac3Audio", Served::Station, "/loop/ac3.ts", "h264", "ac3"},
        // libmpv asks for mms:// over HTTP too.
        StreamType{"Mmsh", Served::Mms, "mmsh:/mms/channel.asf", "wmv2", "wmav2"},
        StreamType{"Mms", Served::Mms, "mms:/mms/channel.asf", "wmv2", "wmav2"},
        StreamType{"AsfOverHttp", Served::Station, "/files/film.asf", "wmv2", "wmav2"},
        StreamType{"TestCard", Served::AsIs, "testcard://pattern", "rawvideo", "pcm_f32le"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zentavi::testing
