// The screen stays on while a channel plays, and may blank again as soon as playback ends: the
// X server's screensaver (read through MIT-SCREEN-SAVER on a connection of the test's own) and
// the desktop's screensaver service, played by a stand-in on a private session bus.

#include "PlayerFixture.h"
#include "PrivateSessionBus.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <functional>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

// The X server's screensaver with a 2 s timeout for the length of a test.
class XScreenSaver {
  public:
    XScreenSaver() : m_display(XOpenDisplay(nullptr)) {
        if (!m_display)
            return;
        XGetScreenSaver(m_display, &m_timeout, &m_interval, &m_blanking, &m_exposures);
        XSetScreenSaver(m_display, 2, 0, DontPreferBlanking, AllowExposures);
        wake();
    }
    ~XScreenSaver() {
        if (!m_display)
            return;
        XSetScreenSaver(m_display, m_timeout, m_interval, m_blanking, m_exposures);
        XForceScreenSaver(m_display, ScreenSaverReset);
        XCloseDisplay(m_display);
    }
    XScreenSaver(const XScreenSaver &) = delete;
    XScreenSaver &operator=(const XScreenSaver &) = delete;

    bool usable() const {
        int eventBase = 0;
        int errorBase = 0;
        return m_display && XScreenSaverQueryExtension(m_display, &eventBase, &errorBase);
    }
    bool isOn() const {
        XScreenSaverInfo info{};
        XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), &info);
        return info.state == ScreenSaverOn;
    }
    // As a key press would.
    void wake() {
        XForceScreenSaver(m_display, ScreenSaverReset);
        XSync(m_display, False);
    }

  private:
    Display *m_display;
    int m_timeout = 0;
    int m_interval = 0;
    int m_blanking = 0;
    int m_exposures = 0;
};

class ScreenSaverTest : public PlayerFixture {
  protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        ASSERT_TRUE(saver.usable()) << "the X server has no MIT-SCREEN-SAVER";
    }

    // Polls for a while: the screensaver never came on.
    bool staysOff(int ms) {
        bool cameOn = false;
        waitFor(
            [&] {
                cameOn = cameOn || saver.isOn();
                return cameOn;
            },
            ms);
        return !cameOn;
    }

    void playUntilTheScreenStaysOn(const QString &url) {
        // The measure works: idle, the screensaver comes on by itself.
        ASSERT_TRUE(waitFor([&] { return saver.isOn(); }, 10000));
        player->setURL(url);
        ASSERT_TRUE(waitForState(wmppsPlaying));
        // Starting to play takes a screensaver that came on while connecting down.
        EXPECT_TRUE(waitFor([&] { return !saver.isOn(); }, 2000));
        EXPECT_TRUE(staysOff(4000));
    }

    void triggerMenu(const char *caption) {
        for (QAction *action : player->contextMenu()->actions())
            if (action->text() == QString::fromUtf8(caption))
                action->trigger();
    }

    XScreenSaver saver;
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

class PlaybackEndingTest : public ScreenSaverTest, public ::testing::WithParamInterface<Ending> {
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
    EXPECT_TRUE(waitFor([&] { return saver.isOn(); }, 10000));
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

TEST_F(ScreenSaverTest, StaysOffWhileADroppedStreamReconnects) {
    playUntilTheScreenStaysOn(station->url("/live/saver-reconnect.ts"));
    station->drop(5);
    ASSERT_TRUE(waitForState(wmppsReconnecting, 5000));
    EXPECT_TRUE(staysOff(4000));
    EXPECT_TRUE(waitForState(wmppsPlaying));
}

// The desktop's screensaver service, on a bus of the test's own.
class ScreenSaverServiceTest : public PlayerFixture {
  protected:
    void useBus(const PrivateSessionBus &bus) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    }
    void TearDown() override {
        PlayerFixture::TearDown();
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    bool play(const char *path) {
        if (player->playState() != wmppsStopped)
            player->close();
        player->setURL(station->url(QString::fromLatin1(path)));
        return waitForState(wmppsPlaying);
    }
    // Waits for the stand-in's call lines to reach the count.
    static bool waitForCalls(PrivateSessionBus &bus, int count) {
        return waitFor([&] { return bus.screenSaverCalls().size() >= count; }, 10000);
    }
};

TEST_F(ScreenSaverServiceTest, InhibitsWhilePlayingWithOneCookieAtATime) {
    PrivateSessionBus bus(true);
    useBus(bus);

    ASSERT_TRUE(play("/live/service-one.ts"));
    ASSERT_TRUE(waitForCalls(bus, 1));
    // A channel change gives the cookie back before it asks again.
    ASSERT_TRUE(play("/live/service-two.ts"));
    ASSERT_TRUE(waitForCalls(bus, 3));
    player->close(); // Stop
    ASSERT_TRUE(waitForCalls(bus, 4));
    ASSERT_TRUE(play("/live/service-three.ts"));
    ASSERT_TRUE(waitForCalls(bus, 5));
    player.reset(); // the program ends
    panel.reset();
    ASSERT_TRUE(waitForCalls(bus, 6));
    QTest::qWait(500);

    const QStringList calls = bus.screenSaverCalls();
    ASSERT_EQ(calls.size(), 6) << calls.join('\n').toStdString();
    for (int i = 0; i < calls.size(); ++i) {
        const QStringList words = calls[i].split(' ');
        SCOPED_TRACE(calls[i].toStdString());
        if (i % 2 == 0) {
            EXPECT_EQ(words.value(0), QStringLiteral("INHIBIT"));
            EXPECT_EQ(words.value(2), QStringLiteral("1")); // active cookies afterwards
            EXPECT_EQ(words.value(3), QStringLiteral("Zentavi"));
            EXPECT_EQ(words.value(4), QStringLiteral("正在播放"));
        } else {
            // The cookie just given, and none left.
            EXPECT_EQ(words.value(0), QStringLiteral("UNINHIBIT"));
            EXPECT_EQ(words.value(1), calls[i - 1].split(' ').value(1));
            EXPECT_EQ(words.value(2), QStringLiteral("0"));
        }
    }
}

TEST_F(ScreenSaverServiceTest, EndingWhileTheServiceIsStillAnsweringGivesTheCookieBack) {
    PrivateSessionBus bus(true, 500);
    useBus(bus);
    ASSERT_TRUE(play("/live/service-slow.ts"));
    ASSERT_TRUE(waitForCalls(bus, 1));
    // The cookie is on its way.
    player.reset();
    panel.reset();
    ASSERT_TRUE(waitForCalls(bus, 2));
    const QStringList calls = bus.screenSaverCalls();
    EXPECT_EQ(calls.value(1), QStringLiteral("UNINHIBIT %1 0").arg(calls[0].split(' ').value(1)))
        << calls.join('\n').toStdString();
}

TEST_F(ScreenSaverServiceTest, WithoutTheServiceOrTheBusPlaybackGoesOn) {
    PrivateSessionBus busWithoutService(false);
    const QString nowhere = QStringLiteral("unix:path=/nonexistent/zentavi-test-bus");
    for (const QString &address : {busWithoutService.address(), nowhere}) {
        SCOPED_TRACE(address.toStdString());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        ASSERT_TRUE(play("/live/service-absent.ts"));
        player->close();
        ASSERT_TRUE(play("/live/service-absent.ts"));
        EXPECT_TRUE(pictureMoves());
        QElapsedTimer clock;
        clock.start();
        player.reset();
        panel.reset();
        // Below the 2 s a call to the service may take: nothing was waited for.
        EXPECT_LT(clock.elapsed(), 2000);
        PlayerFixture::SetUp();
    }
}

} // namespace
} // namespace zentavi::testing
