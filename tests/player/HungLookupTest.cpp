// A name lookup that hangs: a channel change is not held up by the stuck open, the stuck open
// gives up in bounded time, and letting go of the player does not wait for it. Run with the
// lookup shim preloaded (tests/support), as ctest does.

#include "PlayerFixture.h"

#include "MpvVideoWidget.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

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
            GTEST_FAIL() << "needs the lookup shim in LD_PRELOAD (ctest runs it so)";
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
    const qint64 stuck = player->decoderPid();
    player->close();
    player->setNextMediaTitle(QStringLiteral("新闻频道"));
    player->setURL(station->url("/live/fresh-core-named.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying, 15000)) << "state " << player->playState();
    ASSERT_NE(player->decoderPid(), stuck);
    EXPECT_EQ(soundProperty("media-title").toStdString(), "新闻频道");
    EXPECT_EQ(soundProperty("audio-client-name").toStdString(), "Zentavi");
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

} // namespace
} // namespace zentavi::testing
