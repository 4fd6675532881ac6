// The headers a channel line names, on the real player: User-Agent, Referer and Origin go with
// every request of the channel (playlists, keys, segments; opened directly as HLS or not), whatever
// characters their values start or end with; the Cookie only to the host the line names.

#include "PlayerFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

// Ends and starts that libmpv's list options read as syntax: a backslash before a comma, commas,
// quotes.
const QString kAgent = QStringLiteral("\"ua,1\\");
const QString kReferer = QStringLiteral(",http://portal.example/?a=1\\");
const QString kOrigin = QStringLiteral("\\\"http://o.example,\"");
const QString kCookie = QStringLiteral("c=1\\");

QString encoded(const QString &value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A playlist the station answers with, at a path that FFmpeg opens directly as HLS or not.
QString playlistPath(const QString &name, const QStringList &lines, bool direct) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("body"), lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("application/vnd.apple.mpegurl"));
    return QStringLiteral("/text/") + name +
           (direct ? QStringLiteral(".m3u8?") : QStringLiteral("?")) +
           query.toString(QUrl::FullyEncoded);
}

// A header the station logged, as text to compare ("(none)" when it did not come).
std::string header(const QJsonObject &request, const char *name) {
    const QJsonValue value = request.value(QLatin1String(name));
    return value.isString() ? value.toString().toStdString() : "(none)";
}

class RequestHeadersTest : public PlayerFixture {
  protected:
    QJsonArray requestsUnder(const QString &prefix) const { return station->requestsUnder(prefix); }
};

TEST_F(RequestHeadersTest, AgentRefererAndOriginGoWithEveryRequestWhateverTheirEnds) {
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "through the stream layer");
        const QString channel = direct ? QStringLiteral("/hls/headers-direct/aes/")
                                       : QStringLiteral("/hls/headers-stream/aes/");
        // A master playlist of one encrypted variant: its key and segments are all fetched.
        const QString master = playlistPath(
            direct ? QStringLiteral("master-direct") : QStringLiteral("master-stream"),
            {QStringLiteral("#EXTM3U"), QStringLiteral("#EXT-X-STREAM-INF:BANDWIDTH=450000"),
             station->url(channel + QStringLiteral("index.m3u8"))},
            direct);
        // The cookie's trailing backslash once joined the next header to it.
        player->setURL(station->url(master) + QStringLiteral("|Cookie=") + encoded(kCookie) +
                       QStringLiteral("&Origin=") + encoded(kOrigin) + QStringLiteral("&Referer=") +
                       encoded(kReferer) + QStringLiteral("&User-Agent=") + encoded(kAgent));
        ASSERT_TRUE(waitForState(wmppsPlaying)) << "state " << player->playState();
        ASSERT_TRUE(waitFor([&] { return requestsUnder(channel).size() >= 4; }));

        QJsonArray requests = requestsUnder(master.section(QLatin1Char('?'), 0, 0));
        for (const QJsonValue &value : requestsUnder(channel))
            requests.append(value);
        QStringList paths;
        for (const QJsonValue &value : requests) {
            const QJsonObject request = value.toObject();
            const QString path = request.value("path").toString();
            paths << path.section(QLatin1Char('/'), -1);
            SCOPED_TRACE(path.toStdString());
            EXPECT_EQ(header(request, "user_agent"), kAgent.toStdString());
            EXPECT_EQ(header(request, "referer"), kReferer.toStdString());
            EXPECT_EQ(header(request, "origin"), kOrigin.toStdString());
            EXPECT_EQ(header(request, "cookie"), kCookie.toStdString());
        }
        EXPECT_TRUE(paths.contains(QStringLiteral("index.m3u8")));
        EXPECT_TRUE(paths.contains(QStringLiteral("key.bin")));
        EXPECT_FALSE(paths.filter(QStringLiteral(".ts")).isEmpty());
    }
}

TEST_F(RequestHeadersTest, TheCookieGoesOnlyToTheHostTheLineNames) {
    // Same station, same port, another name: the segments on "localhost" get no cookie.
    const QString here = QStringLiteral("127.0.0.1:%1").arg(station->port());
    const QString other = QStringLiteral("localhost:%1").arg(station->port());
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "through the stream layer");
        const QString channel =
            direct ? QStringLiteral("/hls/cookie-direct/") : QStringLiteral("/hls/cookie-stream/");
        QStringList lines = {QStringLiteral("#EXTM3U"), QStringLiteral("#EXT-X-VERSION:3"),
                             QStringLiteral("#EXT-X-TARGETDURATION:2"),
                             QStringLiteral("#EXT-X-MEDIA-SEQUENCE:0")};
        for (int i = 0; i < 3; ++i)
            lines << QStringLiteral("#EXTINF:2.000,")
                  << QStringLiteral("http://%1%2%3.ts").arg(i < 2 ? other : here, channel).arg(i);
        lines << QStringLiteral("#EXT-X-ENDLIST");
        const QString playlist =
            playlistPath(direct ? QStringLiteral("cookie-direct") : QStringLiteral("cookie-stream"),
                         lines, direct);
        player->setURL(station->url(playlist) +
                       QStringLiteral("|Cookie=session%3Da%2Cb%3B%20zone%3D1&User-Agent=u"));
        ASSERT_TRUE(waitFor([&] {
            return !requestsUnder(channel + QStringLiteral("2.ts")).isEmpty();
        })) << "state "
            << player->playState();

        QJsonArray requests = requestsUnder(playlist.section(QLatin1Char('?'), 0, 0));
        ASSERT_FALSE(requests.isEmpty());
        for (const QJsonValue &value : requestsUnder(channel))
            requests.append(value);
        int elsewhere = 0;
        for (const QJsonValue &value : requests) {
            const QJsonObject request = value.toObject();
            SCOPED_TRACE(request.value("path").toString().toStdString());
            const QString host = request.value("host").toString();
            EXPECT_EQ(header(request, "user_agent"), "u");
            if (host == other) {
                ++elsewhere;
                EXPECT_TRUE(request.value("cookie").isNull());
            } else {
                EXPECT_EQ(host.toStdString(), here.toStdString());
                EXPECT_EQ(header(request, "cookie"), "session=a,b; zone=1");
            }
        }
        EXPECT_GE(elsewhere, 2);
    }
}

} // namespace
} // namespace zentavi::testing
