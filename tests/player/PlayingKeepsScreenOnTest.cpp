// The screen stays on while a channel plays, and may blank again as soon as playback ends: the
// player tells its screensaver inhibitor (whose own tests are in tests/platform) when to hold.

#include "PlayerFixture.h"
#include "PrivateSessionBus.h"
#include "SessionBusOverride.h"
#include "ShortScreenSaver.h"

#include <QAction>
#include <QMenu>

#include <functional>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

class PlayingKeepsScreenOnTest : public PlayerFixture {
  protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        ASSERT_TRUE(saver.usable()) << "the X server has no MIT-SCREEN-SAVER";
    }

    void playUntilTheScreenStaysOn(const QString &url) {
        // The measure works: idle, the screensaver comes on by itself.
        ASSERT_TRUE(saver.comesOn());
        player->setURL(url);
        ASSERT_TRUE(waitForState(wmppsPlaying));
        // Starting to play takes a screensaver that came on while connecting down.
        EXPECT_TRUE(saver.goesOff());
        EXPECT_TRUE(saver.staysOff());
    }

    void triggerMenu(const char *caption) {
        for (QAction *action : player->contextMenu()->actions())
            if (action->text() == QString::fromUtf8(caption))
                action->trigger();
    }

    ShortScreenSaver saver;
};

class PlaybackEndingTest;

struct Ending {
    const char *name;
    const char *path;
    std::function<void(PlaybackEndingTest &)> end;
};

void PrintTo(const Ending &param, std::ostream *out) {
    *out << param.name;
}

class PlaybackEndingTest : public PlayingKeepsScreenOnTest,
                           public ::testing::WithParamInterface<Ending> {
  public:
    void stop() { player->close(); }
    void pause() { triggerMenu("暂停"); }
    void fail() {
        player->close();
        player->setURL(StreamTestServer::refusedUrl());
    }
    void waitForTheEnd() { EXPECT_TRUE(waitForState(wmppsMediaEnded)); }
    void exit() {
        player.reset();
        panel.reset();
    }
};

TEST_P(PlaybackEndingTest, ScreenSaverStaysOffWhilePlayingAndComesOnAfterwards) {
    playUntilTheScreenStaysOn(station->url(QString::fromLatin1(GetParam().path)));
    GetParam().end(*this);
    EXPECT_TRUE(saver.comesOn());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, PlaybackEndingTest,
    ::testing::Values(Ending{"Stop", "/live/saver-stop.ts", &PlaybackEndingTest::stop},
                      Ending{"Pause", "/live/saver-pause.ts", &PlaybackEndingTest::pause},
                      Ending{"Fail", "/live/saver-fail.ts", &PlaybackEndingTest::fail},
                      // Eight one-second segments, then the end.
                      Ending{"End", "/vod/saver-end/index.m3u8?segments=8",
                             &PlaybackEndingTest::waitForTheEnd},
                      Ending{"Exit", "/live/saver-exit.ts", &PlaybackEndingTest::exit}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PlayingKeepsScreenOnTest, StaysOffWhileADroppedStreamReconnects) {
    playUntilTheScreenStaysOn(station->url("/live/saver-reconnect.ts"));
    station->drop(5);
    ASSERT_TRUE(waitForState(wmppsReconnecting));
    EXPECT_TRUE(saver.staysOff());
    EXPECT_TRUE(waitForState(wmppsPlaying));
}

// The desktop's screensaver service, played by a stand-in on a bus of the test's own.
TEST_F(PlayingKeepsScreenOnTest,
       InhibitsThroughTheServiceAndAChannelChangeGivesTheCookieBackFirst) {
    PrivateSessionBus bus(true);
    SessionBusOverride useBus(bus.address());
    const auto play = [&](const char *path) {
        if (player->playState() != wmppsStopped)
            player->close();
        player->setURL(station->url(QString::fromLatin1(path)));
        return waitForState(wmppsPlaying);
    };
    const auto waitForCalls = [&](int count) {
        return waitFor([&] { return bus.screenSaverCalls().size() >= count; });
    };

    ASSERT_TRUE(play("/live/service-one.ts"));
    ASSERT_TRUE(waitForCalls(1));
    ASSERT_TRUE(play("/live/service-two.ts"));
    ASSERT_TRUE(waitForCalls(3));

    // INHIBIT <cookie> <active cookies after> ..., UNINHIBIT <cookie> <active cookies after>
    const QStringList calls = bus.screenSaverCalls();
    SCOPED_TRACE(calls.join('\n').toStdString());
    const QString firstCookie = calls[0].section(' ', 1, 1);
    EXPECT_EQ(calls[0].section(' ', 0, 0), QStringLiteral("INHIBIT"));
    EXPECT_EQ(calls[1], QStringLiteral("UNINHIBIT %1 0").arg(firstCookie));
    EXPECT_EQ(calls[2].section(' ', 0, 0), QStringLiteral("INHIBIT"));
    EXPECT_EQ(calls[2].section(' ', 2, 2), QStringLiteral("1"));
}

} // namespace
} // namespace zentavi::testing
