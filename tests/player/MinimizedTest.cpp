// Minimized, the channel plays on: its time and sound go on, frames are taken rather than
// dropped, and the picture is live as soon as the window is back.

#include "PlayerFixture.h"
#include "WindowManager.h"

#include "MpvVideoWidget.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWindow>
#include <atomic>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

class MinimizedTest : public PlayerFixture {
  protected:
    double number(const char *name) const { return mpvProperty(name).toDouble(); }
    bool isExposed() const { return panel->windowHandle()->isExposed(); }
};

TEST_F(MinimizedTest, PlaysOnWhileMinimizedAndIsLiveWhenBack) {
    WindowManager windowManager;
    player->setURL(station->url("/live/minimized.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    ASSERT_TRUE(pictureMoves());
    // The sound starts after the picture.
    ASSERT_TRUE(waitFor([&] { return number("audio-pts") > 1.0; }, 10000));

    panel->showMinimized();
    ASSERT_TRUE(waitFor([&] { return !isExposed(); }, 10000));
    QElapsedTimer clock;
    clock.start();
    const double timeBefore = number("time-pos");
    const double soundBefore = number("audio-pts");
    const int dropsBefore = mpvProperty("frame-drop-count").toInt();
    std::atomic<int> framesDrawn = 0; // counted on the render thread
    const auto drawing = QObject::connect(player->videoWidget(), &MpvVideoWidget::frameRendered,
                                          [&] { ++framesDrawn; });
    QTest::qWait(15000);
    QObject::disconnect(drawing);
    // Nobody sees them: taken, not drawn (a frame the render thread was already drawing when the
    // window went may still finish).
    EXPECT_LE(framesDrawn, 1);
    const double seconds = clock.elapsed() / 1000.0;
    EXPECT_NEAR(number("time-pos") - timeBefore, seconds, 1.0);
    EXPECT_NEAR(number("audio-pts") - soundBefore, seconds, 1.0);
    // 375 frames went by; a handful may go while the window goes.
    EXPECT_LE(mpvProperty("frame-drop-count").toInt() - dropsBefore, 5);
    EXPECT_EQ(player->playState(), wmppsPlaying);

    panel->showNormal();
    ASSERT_TRUE(waitFor([&] { return isExposed(); }, 10000));
    // Live at once: the picture is not behind the sound.
    EXPECT_LT(std::abs(number("avsync")), 0.2);
    EXPECT_TRUE(waitFor([&] { return showsTestPicture(pictureOnScreen()); }, 5000));
    EXPECT_TRUE(pictureMoves());
}

} // namespace
} // namespace zentavi::testing
