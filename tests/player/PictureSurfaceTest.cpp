// The picture is drawn on a surface of its own: video frames reach the screen without the
// window around them being painted again, and the status notice still shows over it.

#include "PlayerFixture.h"

#include "MpvVideoWidget.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <atomic>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

// Counts what Qt paints in widgets while it is installed.
class PaintCounter : public QObject {
  public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            ++paints;
        return false;
    }
};

class PictureSurfaceTest : public PlayerFixture {
  protected:
    // The notice's corner of the picture, as the screen shows it.
    QImage noticeCornerOnScreen() const {
        const QWidget *video = player->videoWidget();
        const QPoint topLeft = video->mapToGlobal(QPoint(0, 0));
        return video->screen()->grabWindow(0, topLeft.x(), topLeft.y(), 120, 40).toImage();
    }

    static int count(const QImage &image, const std::function<bool(QColor)> &matches) {
        int found = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                found += matches(image.pixelColor(x, y));
        return found;
    }
};

TEST_F(PictureSurfaceTest, FramesReachTheScreenWithoutRepaintingTheWindow) {
    player->setURL(station->url("/live/surface.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    ASSERT_TRUE(waitFor([&] { return showsTestPicture(pictureOnScreen()); }));

    std::atomic<int> frames = 0; // counted on the render thread
    const auto connection =
        QObject::connect(player->videoWidget(), &MpvVideoWidget::frameRendered, [&] { ++frames; });
    PaintCounter counter;
    QTest::qWait(2000);
    QObject::disconnect(connection);

    // 50 frames go by in two seconds; a slow machine may draw fewer.
    EXPECT_GE(frames, 20);
    EXPECT_LE(counter.paints, 2);
    EXPECT_TRUE(showsTestPicture(pictureOnScreen()));
}

TEST_F(PictureSurfaceTest, NoticeShowsOverThePictureAndGoesWithIt) {
    auto lightText = [](QColor c) { return c.red() > 150 && c.green() > 150 && c.blue() > 150; };
    auto noticeBackground = [](QColor c) {
        return std::abs(c.red() - 40) < 8 && std::abs(c.green() - 40) < 8 &&
               std::abs(c.blue() - 40) < 8;
    };

    player->setURL(address("refused"));
    ASSERT_TRUE(waitForState(wmppsReady));
    ASSERT_EQ(player->videoWidget()->notice(), QStringLiteral("无法播放"));
    EXPECT_TRUE(waitFor(
        [&] {
            const QImage corner = noticeCornerOnScreen();
            return count(corner, noticeBackground) > 300 && count(corner, lightText) > 10;
        },
        5000));

    player->close();
    EXPECT_TRUE(
        waitFor([&] { return count(noticeCornerOnScreen(), noticeBackground) == 0; }, 5000));
}

TEST_F(PictureSurfaceTest, StillPictureIsLaidOutAgainWhenItsAreaShrinks) {
    player->setURL(station->url("/live/shrink.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    ASSERT_TRUE(waitFor([&] { return showsTestPicture(pictureOnScreen()); }));
    for (QAction *action : player->contextMenu()->actions())
        if (action->text() == QStringLiteral("暂停"))
            action->trigger();
    ASSERT_TRUE(waitForState(wmppsPaused));

    // No new frame comes: only the resize can put the 320 x 240 picture in the middle of the
    // smaller area, whose left part it then covers.
    player->widget()->resize(400, 300);
    auto leftPartLit = [&] {
        const QImage shown = pictureOnScreen();
        return shown.width() == 400 && count(shown.copy(45, 100, 50, 40), [](QColor c) {
                                           return c.red() + c.green() + c.blue() > 120;
                                       }) > 400;
    };
    EXPECT_TRUE(waitFor(leftPartLit, 5000));
}

} // namespace
} // namespace zentavi::testing
