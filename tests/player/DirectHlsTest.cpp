// Live HLS opened by FFmpeg's HLS demuxer directly, on the real player: the playlist is fetched
// once per zap, every request still carries the channel's headers, and what only looks like HLS
// still plays.

#include "PlayerFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

const QString kAgent = QStringLiteral("ExoPlayer/2.18 (远方)");
const QString kCookie = QStringLiteral("session=a,b; zone=东 8");

// A path on the station that answers 403 unless the User-Agent and the channel's own header
// (a cookie) come with the request.
QString locked(const QString &path) {
    return StreamTestServer::lockedPath({{"user-agent", kAgent}, {"cookie", kCookie}}, path);
}

QString withHeaders(const QString &url) {
    return url + QStringLiteral("|User-Agent=") +
           QString::fromLatin1(QUrl::toPercentEncoding(kAgent)) + QStringLiteral("&Cookie=") +
           QString::fromLatin1(QUrl::toPercentEncoding(kCookie));
}

class DirectHlsTest : public PlayerFixture {
  protected:
    QJsonArray requestsUnder(const QString &prefix) const { return station->requestsUnder(prefix); }
    // Requests for playlists made before the first request for anything else: what the open
    // fetched before it could start on the media.
    static QStringList playlistsBeforeMedia(const QJsonArray &requests) {
        QStringList playlists;
        for (const QJsonValue &value : requests) {
            const QString path = value.toObject().value(QLatin1String("path")).toString();
            if (!path.endsWith(QLatin1String(".m3u8")))
                break;
            playlists.append(path.section(QLatin1Char('/'), -2));
        }
        return playlists;
    }
};

struct HlsSet {
    const char *name;
    const char *path; // under the lock
    // The playlists fetched before any media, by their last two path parts, in order: each
    // once, FFmpeg reading every variant of a master playlist.
    std::string playlistsBeforeMedia;
};

void PrintTo(const HlsSet &param, std::ostream *out) {
    *out << param.name;
}

class DirectHlsSetTest : public DirectHlsTest, public ::testing::WithParamInterface<HlsSet> {};

TEST_P(DirectHlsSetTest, PlaysWithThePlaylistFetchedOnceAndTheHeadersOnEveryRequest) {
    const HlsSet &set = GetParam();
    const QString prefix = locked(QStringLiteral("/hls/") + QLatin1String(set.name));
    player->setURL(withHeaders(station->url(prefix + QLatin1String(set.path))));
    ASSERT_TRUE(waitForState(wmppsPlaying)) << "state " << player->playState();
    EXPECT_TRUE(waitFor([&] { return showsTestPicture(picture()); }, 5000));
    EXPECT_TRUE(pictureMoves());
    EXPECT_EQ(mpvProperty("file-format"), QLatin1String("hls"));
    QTest::qWait(2500); // the live playlist is reloaded, further segments come

    const QJsonArray requests = requestsUnder(prefix);
    EXPECT_EQ(playlistsBeforeMedia(requests).join(' ').toStdString(), set.playlistsBeforeMedia);
    ASSERT_GE(requests.size(), 4);
    for (const QJsonValue &value : requests) {
        const QJsonObject request = value.toObject();
        SCOPED_TRACE(request.value("path").toString().toStdString());
        EXPECT_EQ(request.value("status").toInt(), 200);
        EXPECT_EQ(request.value("user_agent").toString(), kAgent);
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, DirectHlsSetTest,
                         ::testing::Values(HlsSet{"media", "/index.m3u8", "media/index.m3u8"},
                                           HlsSet{
                                               "master", "/master.m3u8",
                                               "master/master.m3u8 main/index.m3u8 low/index.m3u8"},
                                           HlsSet{"aes", "/aes/index.m3u8", "aes/index.m3u8"},
                                           HlsSet{"fmp4", "/fmp4/index.m3u8", "fmp4/index.m3u8"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DirectHlsTest, AChannelThatAnsweredAsHlsIsOpenedDirectlyFromItsNextZap) {
    // A portal's address that says nothing of HLS, answering with a master playlist.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("body"),
                       QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=450000\n") +
                           station->url("/hls/portal/index.m3u8") + QLatin1Char('\n'));
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("application/vnd.apple.mpegurl"));
    const QString address =
        station->url(QStringLiteral("/text/portal.php?") + query.toString(QUrl::FullyEncoded));
    for (const int fetches : {2, 1}) {
        SCOPED_TRACE(fetches);
        const qsizetype before = requestsUnder("/text/portal.php").size();
        player->setURL(address);
        ASSERT_TRUE(waitForState(wmppsPlaying));
        EXPECT_EQ(mpvProperty("file-format"), QLatin1String("hls"));
        EXPECT_EQ(requestsUnder("/text/portal.php").size() - before, fetches);
        player->setURL(station->url("/live/between.ts"));
        ASSERT_TRUE(waitForState(wmppsPlaying));
    }
}

TEST_F(DirectHlsTest, APlainStreamNamedLikeAPlaylistStillPlays) {
    const QString address = station->url("/live/plain.m3u8");
    for (int zap = 0; zap < 2; ++zap) {
        SCOPED_TRACE(zap);
        player->setURL(address);
        ASSERT_TRUE(waitForState(wmppsPlaying)) << "state " << player->playState();
        EXPECT_TRUE(pictureMoves());
        EXPECT_EQ(mpvProperty("file-format"), QLatin1String("mpegts"));
        player->setURL(station->url("/live/other.ts"));
        ASSERT_TRUE(waitForState(wmppsPlaying));
    }
    // The first zap tried the direct way and fell back; the second went the normal way at once.
    EXPECT_EQ(requestsUnder("/live/plain.m3u8").size(), 3);
}

TEST_F(DirectHlsTest, LiveHlsPlaysThirtySecondsWithoutAStall) {
    player->setURL(station->url("/hls/long/index.m3u8"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    states.clear();
    // The station's segments loop, and the clock starts over where they do (libmpv resets its
    // playback there, a moment of buffering that is no stall): what counts is that the clock runs
    // on, sampled every half second, and never stands still.
    double advanced = 0;
    int stillSamples = 0, longestStill = 0;
    double last = mpvProperty("time-pos").toDouble();
    for (int i = 0; i < 60; ++i) {
        QTest::qWait(500);
        const double now = mpvProperty("time-pos").toDouble();
        if (now > last && now - last < 2)
            advanced += now - last;
        stillSamples = now == last ? stillSamples + 1 : 0;
        longestStill = std::max(longestStill, stillSamples);
        last = now;
    }
    EXPECT_EQ(player->playState(), wmppsPlaying);
    EXPECT_EQ(longestStill, 0) << "stalled";
    EXPECT_FALSE(sawState(wmppsReconnecting));
    EXPECT_GT(advanced, 27.0);
    // One segment after the other, on connections kept alive: never one each.
    const QJsonArray segments = requestsUnder("/hls/long/");
    QSet<int> connections;
    for (const QJsonValue &value : segments)
        if (!value.toObject().value("path").toString().endsWith(QLatin1String(".m3u8")))
            connections.insert(value.toObject().value("connection").toInt());
    EXPECT_GE(segments.size(), 20);
    EXPECT_LE(connections.size(), 3);
}

} // namespace
} // namespace zentavi::testing
