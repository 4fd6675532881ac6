// A channel line as real lists write it, on the real player: request headers that a station
// demands, labels, and backup sources that take over when one fails.

#include "PlayerFixture.h"

#include "MpvVideoWidget.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

const QString kAgent = QStringLiteral("okhttp/3.15 (Linux; 中文)");
const QString kReferer = QStringLiteral("http://portal.example/tv/?a=1&b=2");

// A path on the station that answers 403 unless both headers come with the request.
QString locked(const QString &path) {
    return StreamTestServer::lockedPath({{"user-agent", kAgent}, {"referer", kReferer}}, path);
}

class ChannelSourcesTest : public PlayerFixture {
  protected:
    QJsonArray requestsUnder(const QString &prefix) const { return station->requestsUnder(prefix); }
    // When the first request under the prefix began, in the station's seconds.
    double firstRequestAt(const QString &prefix) const {
        const QJsonArray requests = requestsUnder(prefix);
        return requests.isEmpty() ? -1 : requests.first().toObject().value("started").toDouble();
    }
    double stationNow() const { return station->log().value(QLatin1String("now")).toDouble(); }
};

TEST_F(ChannelSourcesTest, HeaderLockedHlsGetsItsHeadersOnEveryRequestAndTheNextChannelNone) {
    const QString path = locked(QStringLiteral("/hls/locked/index.m3u8"));
    // Percent-encoded in the line, as lists write a value with '&' or spaces.
    const QString line = station->url(path) + QStringLiteral("|User-Agent=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(kAgent)) +
                         QStringLiteral("&Referer=") + kReferer;
    player->setURL(line);
    ASSERT_TRUE(waitForState(wmppsPlaying));
    EXPECT_TRUE(pictureMoves());
    QTest::qWait(2500); // the live playlist is reloaded, further segments come
    const QJsonArray requests = requestsUnder(QStringLiteral("/need/"));
    ASSERT_GE(requests.size(), 3);
    for (const QJsonValue &value : requests) {
        const QJsonObject request = value.toObject();
        SCOPED_TRACE(request.value("path").toString().toStdString());
        EXPECT_EQ(request.value("status").toInt(), 200);
        EXPECT_EQ(request.value("user_agent").toString(), kAgent);
        EXPECT_EQ(request.value("referer").toString(), kReferer);
    }

    // The next channel carries the program's own User-Agent and no Referer.
    player->setURL(station->url("/live/plain-after-locked.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    const QJsonObject plain = requestsUnder("/live/plain-after-locked.ts").first().toObject();
    EXPECT_TRUE(plain.value("user_agent").toString().contains(QLatin1String("Zentavi/")));
    EXPECT_TRUE(plain.value("referer").isNull());
}

TEST_F(ChannelSourcesTest, LabelsAreNotSentAndSplicedHeadersAreRefused) {
    player->setURL(station->url("/live/labelled.ts") + QStringLiteral("$线路1"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    EXPECT_EQ(requestsUnder("/live/labelled.ts").size(), 1);

    // A header value that would add a line to the request refuses its source; the next plays.
    player->setURL(station->url("/live/spliced.ts") +
                   QStringLiteral("|User-Agent=x%0d%0aX-Injected: 1#") +
                   station->url("/live/after-splice.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    EXPECT_TRUE(requestsUnder("/live/spliced.ts").isEmpty());
    EXPECT_EQ(requestsUnder("/live/after-splice.ts").size(), 1);
}

TEST_F(ChannelSourcesTest, BlanksALineWritesAroundAnAddressAreNotAskedFor) {
    // "address $label", as some lists write it: the station is asked for the address alone, as
    // the importer writes the line.
    const QString path = QStringLiteral("/live/blank-before-label.ts");
    player->setURL(station->url(path) + QStringLiteral(" $线路1"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    const QJsonArray requests = requestsUnder(path);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().toObject().value("path").toString().toStdString(),
              path.toStdString());
}

TEST_F(ChannelSourcesTest, RefusedThenSilentSourcesHandOverToTheThird) {
    QStringList notices;
    QObject::connect(player.get(), &MpvPlayerControl::playStateChanged,
                     [&](int) { notices << player->videoWidget()->notice(); });
    QElapsedTimer clock;
    clock.start();
    const double opened = stationNow();
    player->setURL(address("refused") + QStringLiteral("#") + station->url("/hang/silent") +
                   QStringLiteral("#") + station->url("/live/third.ts"));
    // The refused one hands over at once, the silent one when its bound runs out.
    ASSERT_TRUE(waitFor([&] { return firstRequestAt("/hang/silent") >= 0; }, 5000));
    const double silentAt = firstRequestAt("/hang/silent");
    EXPECT_TRUE(waitFor([&] { return player->videoWidget()->notice().endsWith("2/3"); }, 1000));
    ASSERT_TRUE(waitForState(wmppsPlaying, 30000));
    const double thirdAt = firstRequestAt("/live/third.ts");
    std::printf("hand-over: refused %.0f ms, silent %.0f ms\n", (silentAt - opened) * 1000,
                (thirdAt - silentAt) * 1000);
    EXPECT_LT(silentAt - opened, 2.0);
    EXPECT_GT(thirdAt - silentAt, 5.0) << "a silent source gets its bound";
    EXPECT_TRUE(station->openConnections().size() <= 2) << "the silent one was let go";
}

TEST_F(ChannelSourcesTest, APlayingSourceThatDropsForGoodHandsOverToItsBackup) {
    StreamTestServer first; // goes down for good
    player->setURL(first.url("/live/first-of-two.ts") + QStringLiteral("#") +
                   station->url("/live/backup.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    EXPECT_TRUE(requestsUnder("/live/backup.ts").isEmpty());
    const double dropped = stationNow();
    first.drop(600);
    ASSERT_TRUE(waitFor([&] { return firstRequestAt("/live/backup.ts") >= 0; }, 20000));
    std::printf("hand-over after a drop: %.0f ms\n",
                (firstRequestAt("/live/backup.ts") - dropped) * 1000);
    ASSERT_TRUE(waitForState(wmppsPlaying));
    EXPECT_TRUE(pictureMoves());
}

TEST_F(ChannelSourcesTest, StopDuringAHandOverEndsEveryAttempt) {
    player->setURL(station->url("/hang/stop-first") + QStringLiteral("#") +
                   station->url("/live/never.ts"));
    ASSERT_TRUE(waitFor([&] { return firstRequestAt("/hang/stop-first") >= 0; }, 5000));
    player->close();
    QTest::qWait(10000); // past the first source's bound
    EXPECT_TRUE(requestsUnder("/live/never.ts").isEmpty());
    EXPECT_TRUE(station->openConnections().isEmpty());
    EXPECT_EQ(player->playState(), wmppsUndefined);
}

} // namespace
} // namespace zentavi::testing
