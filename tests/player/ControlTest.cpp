// The control's own parts: its context menu, full screen and the way back, keyboard focus,
// and going away while a stream plays or a server keeps silent.

#include "PlayerFixture.h"

#include "MpvVideoWidget.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <mpv/client.h>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

// Adds probes to the fixture that read the control's present state without changing it, so tests
// can poll them through waitFor while menus, mute and window moves take effect.
class ControlTest : public PlayerFixture {
  protected:
    // Matches the whole caption against the menu as it stands at the call, so an action is found
    // only under its present text. Null means no such caption; tests that trigger the result rely
    // on it being there.
    QAction *menuAction(const QString &caption) const {
        for (QAction *action : player->contextMenu()->actions())
            if (action->text() == caption)
                return action;
        return nullptr;
    }

    // Anything but "yes" counts as not muted, an empty answer included. Tests therefore wait for
    // muted first and for unmuted afterwards.
    bool isMuted() const { return soundProperty("mute") == QStringLiteral("yes"); }

    // Back in place means all three: child of the control's widget, visible, and exactly 534 x 310
    // (355 less 45). A picture that is back but not yet laid out does not pass.
    bool pictureIsEmbedded() const {
        const QWidget *video = player->videoWidget();
        return video->parentWidget() == player->widget() && video->isVisible() &&
               video->size() == QSize(534, 355 - 45);
    }

    // An embedded picture has the panel as its top-level window, so that case is ruled out first.
    // The rest compares with the full geometry of the screen the window is on, not just the area
    // panels leave free.
    bool pictureFillsScreen() const {
        const QWidget *window = player->videoWidget()->window();
        return window != panel.get() && window->isVisible() &&
               window->geometry() == window->screen()->geometry();
    }
};

TEST_F(ControlTest, RightClickOpensOwnMenu) {
    QWidget *video = player->videoWidget();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(100, 100),
                                 video->mapToGlobal(QPoint(100, 100)));
    QApplication::sendEvent(video, &rightClick);
    ASSERT_TRUE(
        waitFor([&] { return QApplication::activePopupWidget() == player->contextMenu(); }, 5000));
    // An open popup takes mouse and keyboard input, so it is closed before going on; the actions
    // can still be read from the closed menu.
    player->contextMenu()->close();

    for (const char *caption : {"播放", "停止", "全屏", "静音"})
        EXPECT_NE(menuAction(QString::fromUtf8(caption)), nullptr) << caption;
}

TEST_F(ControlTest, MOnThePictureMutesAndUnmutes) {
    player->setURL(station->url("/live/mute-key.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    player->takeFocus();
    QTest::keyClick(player->videoWidget(), Qt::Key_M);
    // Muted has to be seen before the second key press: the wait for unmuted would otherwise pass
    // on the state from before the first one.
    EXPECT_TRUE(waitFor([&] { return isMuted(); }, 5000));
    QTest::keyClick(player->videoWidget(), Qt::Key_M);
    EXPECT_TRUE(waitFor([&] { return !isMuted(); }, 5000));
    EXPECT_EQ(player->playState(), wmppsPlaying);
}

TEST_F(ControlTest, MenuPausesStopsAndMutes) {
    player->setURL(station->url("/live/menu.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));

    menuAction(QStringLiteral("暂停"))->trigger();
    ASSERT_TRUE(waitForState(wmppsPaused));
    menuAction(QStringLiteral("播放"))->trigger();
    ASSERT_TRUE(waitForState(wmppsPlaying));

    menuAction(QStringLiteral("静音"))->trigger();
    EXPECT_TRUE(waitFor([&] { return isMuted(); }, 5000));
    menuAction(QStringLiteral("静音"))->trigger();
    EXPECT_TRUE(waitFor([&] { return !isMuted(); }, 5000));

    // Its own stop leaves it stopped until the next address, and lets go of the stream.
    menuAction(QStringLiteral("停止"))->trigger();
    // Checked without a wait: the state has to be stopped by the time trigger() returns.
    EXPECT_EQ(player->playState(), wmppsStopped);
    EXPECT_TRUE(waitFor([&] { return station->openConnections().isEmpty(); }));
    // Gives a late event from the ended stream time to arrive; it must not move the state on.
    QTest::qWait(1000);
    EXPECT_EQ(player->playState(), wmppsStopped);

    // Play starts the same address again.
    menuAction(QStringLiteral("播放"))->trigger();
    EXPECT_TRUE(waitForState(wmppsPlaying));
    // One connection from the first start and one from this one make two. The count includes
    // closed connections, and a pause that reconnected would make it three.
    EXPECT_EQ(station->connectionsFor("/live/menu.ts").size(), 2);
}

TEST_F(ControlTest, FullScreenAndBack) {
    player->setURL(station->url("/live/fullscreen.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    QWidget *video = player->videoWidget();
    // The picture's surface moves as it is: the decoder plays on.
    const qint64 decoder = player->decoderPid();

    // By the window's command; Esc brings the picture back.
    player->setFullScreen(true);
    ASSERT_TRUE(waitFor([&] { return pictureFillsScreen(); }, 10000));
    EXPECT_TRUE(waitForState(wmppsPlaying));
    // The playing state alone does not prove that the moved surface is drawn, so the screen itself
    // is looked at too.
    EXPECT_TRUE(waitFor([&] { return showsTestPicture(pictureOnScreen()); }));
    EXPECT_TRUE(pictureMoves());

    // window() is asked for at this moment, so the key goes to the full-screen window and not to
    // the panel.
    QTest::keyClick(video->window(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return pictureIsEmbedded(); }, 10000));
    EXPECT_FALSE(player->isPictureFullScreen());
    EXPECT_TRUE(waitForState(wmppsPlaying));
    EXPECT_TRUE(waitFor([&] { return showsTestPicture(pictureOnScreen()); }));

    // A double-click on the embedded picture goes full screen, another one comes back.
    QTest::mouseDClick(video, Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_TRUE(waitFor([&] { return pictureFillsScreen(); }, 10000));
    QTest::mouseDClick(video, Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_TRUE(waitFor([&] { return pictureIsEmbedded(); }, 10000));
    EXPECT_TRUE(waitForState(wmppsPlaying));
    EXPECT_TRUE(pictureMoves());
    // The same process id after two round trips shows that no move restarted the decoder.
    EXPECT_EQ(player->decoderPid(), decoder);
}

TEST_F(ControlTest, ClosingTheFullScreenWindowBringsThePictureBack) {
    player->setURL(station->url("/live/fullscreen-close.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    player->setFullScreen(true);
    ASSERT_TRUE(waitFor([&] { return pictureFillsScreen(); }, 10000));

    // What the window manager's close (Alt+F4) does to the window.
    QWidget *fullScreenWindow = player->videoWidget()->window();
    // Closing the panel would close the control's own host and prove nothing about the way back.
    // The pointer is not used after close(), when that window may be gone.
    ASSERT_NE(fullScreenWindow, panel.get());
    fullScreenWindow->close();
    ASSERT_TRUE(waitFor([&] { return pictureIsEmbedded(); }, 10000));
    EXPECT_FALSE(player->isPictureFullScreen());
    EXPECT_TRUE(waitForState(wmppsPlaying));
    EXPECT_TRUE(waitFor([&] { return showsTestPicture(pictureOnScreen()); }));
    EXPECT_TRUE(pictureMoves());
}

TEST_F(ControlTest, TakesKeyboardFocusOnceVisible) {
    panel->activateWindow();
    // Qt gives keyboard focus to a widget only in the active window, so the panel has to be active
    // before focus is asked for.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    player->takeFocus();
    EXPECT_TRUE(waitFor([&] { return player->videoWidget()->hasFocus(); }, 5000));
}

// One thing the player can be busy with when it is destroyed: the station path that brings it
// about and the play state that shows it has been reached.
struct Busy {
    const char *name;
    const char *path;
    int busyState;
};

// GoogleTest finds this by argument type; without it a failing case would be printed as the raw
// bytes of the struct.
void PrintTo(const Busy &param, std::ostream *out) {
    *out << param.name;
}

class GoingAwayTest : public ControlTest, public ::testing::WithParamInterface<Busy> {};

TEST_P(GoingAwayTest, IsQuickAndLetsGoOfTheConnection) {
    const QString path = QString::fromLatin1(GetParam().path);
    player->setURL(station->url(path));
    // Both the station's connection and the player's state are awaited, so that the teardown
    // really meets a stream in use.
    ASSERT_TRUE(waitFor([&] { return station->connectionsFor(path).size() == 1; }));
    ASSERT_TRUE(waitForState(GetParam().busyState));

    QElapsedTimer clock;
    clock.start();
    // Only the control goes; the station stays up to tell whether the connection was closed.
    player.reset();
    // Far below the 10 s network timeout that a teardown waiting on the stream would take.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(waitFor([&] { return station->openConnections().isEmpty(); }, 10000));
}

// The names become the ends of the test names, as in
// While/GoingAwayTest.IsQuickAndLetsGoOfTheConnection/Playing, so they must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(While, GoingAwayTest,
                         ::testing::Values(Busy{"Playing", "/live/going.ts", wmppsPlaying},
                                           Busy{"ServerSilent", "/hang/going.ts",
                                                wmppsTransitioning}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zentavi::testing
