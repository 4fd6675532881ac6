// Whatever the network does, the player gives up in bounded time, a channel change is not held
// up by a stuck open, and letting go of the player does not wait for it.

#include "PlayerFixture.h"

#include "MpvVideoWidget.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <mpv/client.h>

#include <dlfcn.h>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

// Lookups of this host hang for minutes under the lookup shim (tests/support).
const QString kHungHost = QStringLiteral("tv.hung-lookup.test");

bool lookupsCanHang() {
    return dlsym(RTLD_DEFAULT, "zentavi_hanging_lookup_loaded") != nullptr;
}

class HungLookupTest : public PlayerFixture {
  protected:
    void SetUp() override {
        if (!lookupsCanHang())
            GTEST_SKIP() << "needs the lookup shim in LD_PRELOAD (ctest runs it so)";
        PlayerFixture::SetUp();
    }
    // The player is inside the lookup that hangs.
    void openHungHost() {
        player->setURL(QStringLiteral("http://%1:%2/live/never.ts")
                           .arg(kHungHost)
                           .arg(QUrl(station->url("/")).port()));
        QTest::qWait(500);
        ASSERT_EQ(player->playState(), wmppsTransitioning);
    }
};

TEST_F(HungLookupTest, ChannelChangePlaysWithoutWaitingForTheLookup) {
    openHungHost();
    QElapsedTimer clock;
    clock.start();
    // As the window's Play does: close what is open, then the new address.
    player->close();
    player->setURL(station->url("/live/after-hung.ts"));
    // Without a fresh core this takes the lookup's full two minutes.
    ASSERT_TRUE(waitForState(wmppsPlaying, 15000)) << "state " << player->playState();
    RecordProperty("zap_ms", static_cast<int>(clock.elapsed()));
    EXPECT_TRUE(pictureMoves());

    // And again, from the fresh core to a third channel, the ordinary way.
    player->setURL(station->url("/live/third.ts"));
    EXPECT_TRUE(waitForState(wmppsPlaying));
}

TEST_F(HungLookupTest, AFreshCoreKeepsTheChannelsNameAndTheProgramsOwn) {
    openHungHost();
    mpv_handle *stuck = player->mpvHandle();
    player->close();
    player->setNextMediaTitle(QStringLiteral("新闻频道"));
    player->setURL(station->url("/live/fresh-core-named.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying, 15000)) << "state " << player->playState();
    ASSERT_NE(player->mpvHandle(), stuck);
    EXPECT_EQ(mpvProperty("media-title").toStdString(), "新闻频道");
    EXPECT_EQ(mpvProperty("audio-client-name").toStdString(), "Zentavi");
    const QJsonArray requests = station->log().value(QLatin1String("requests")).toArray();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_TRUE(requests.last()
                    .toObject()
                    .value(QLatin1String("user_agent"))
                    .toString()
                    .contains(QLatin1String(" Zentavi/")));
}

TEST_F(HungLookupTest, AnOpenStuckInTheLookupGivesUp) {
    openHungHost();
    ASSERT_TRUE(waitForState(wmppsReady, 40000)) << "state " << player->playState();
    EXPECT_EQ(player->videoWidget()->notice(), QStringLiteral("无法播放"));
}

TEST_F(HungLookupTest, LettingGoOfThePlayerDoesNotWait) {
    openHungHost();
    QElapsedTimer clock;
    clock.start();
    player.reset(); // the player and its core go
    // Ending a core inside the lookup would take two minutes on this thread.
    EXPECT_LT(clock.elapsed(), 2000);
}

class OpenGivesUpTest : public PlayerFixture {
  protected:
    void expectGivesUp(const QString &address) {
        player->setURL(address);
        // mpv alone would keep opening for good (RTSP has no timeout; a trickle never times out).
        ASSERT_TRUE(waitForState(wmppsReady, 45000)) << "state " << player->playState();
        EXPECT_FALSE(sawState(wmppsPlaying));
    }
};

TEST_F(OpenGivesUpTest, SilentRtspServer) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket *> accepted; // kept open, never answered
    QObject::connect(&silent, &QTcpServer::newConnection,
                     [&] { accepted.push_back(silent.nextPendingConnection()); });
    expectGivesUp(QStringLiteral("rtsp://127.0.0.1:%1/live").arg(silent.serverPort()));
    EXPECT_FALSE(accepted.empty());
}

TEST_F(OpenGivesUpTest, ServerTricklingAByteAtATime) {
    expectGivesUp(station->url("/slow/2/trickle.ts"));
}

class PlaylistAddressTest : public PlayerFixture {
  protected:
    QString playlist(const QString &name, const QString &body) const {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("body"), body);
        query.addQueryItem(QStringLiteral("type"), QStringLiteral("audio/x-mpegurl"));
        return station->url(QStringLiteral("/text/%1.m3u?").arg(name) +
                            query.toString(QUrl::FullyEncoded));
    }
};

TEST_F(PlaylistAddressTest, EmptyPlaylistCannotBePlayed) {
    player->setURL(playlist(QStringLiteral("empty"), QStringLiteral("#EXTM3U\n")));
    EXPECT_TRUE(waitForState(wmppsReady));
}

// A channel is a stream: a playlist answered in its place is not followed, whatever it names.
TEST_F(PlaylistAddressTest, EntriesOfAPlaylistAnswerAreNotFollowed) {
    player->setURL(playlist(QStringLiteral("good-first"),
                            QStringLiteral("#EXTM3U\n%1\n").arg(station->url("/live/entry.ts"))));
    ASSERT_TRUE(waitForState(wmppsReady));
    QTest::qWait(1000);
    EXPECT_EQ(player->playState(), wmppsReady);
    EXPECT_TRUE(station->connectionsFor(QStringLiteral("/live/entry.ts")).isEmpty());
}

} // namespace
} // namespace zentavi::testing
