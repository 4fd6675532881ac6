// Whatever the network does, the player gives up in bounded time. What a hung name lookup does
// is in HungLookupTest.cpp.

#include "PlayerFixture.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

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
