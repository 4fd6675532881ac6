// Interlaced channels are shown without combing, progressive ones exactly as they come: measured
// on the shown frame of streams small enough to be drawn 1:1 (scaling would blend the lines).

#include "PlayerFixture.h"

#include "MpvPlayback.h"

#include <QTest>

#include <mpv/client.h>

#include <algorithm>
#include <cstdlib>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

// How much the shown picture combs: for every pixel, how far it stands out from both lines
// around it (the smaller step to either) beyond the step between those two lines, summed over
// the pixels that stand out, per pixel. Two fields woven together make every moving edge a row
// of teeth: a line from one moment between two lines from another.
double comb(const QImage &image) {
    // The 480 x 272 picture, drawn at its own size in the middle of the area.
    const QRect area((image.width() - 480) / 2, (image.height() - 272) / 2, 480, 272);
    double teeth = 0;
    for (int y = area.top() + 1; y < area.bottom(); ++y) {
        const auto *above = reinterpret_cast<const QRgb *>(image.constScanLine(y - 1));
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const auto *below = reinterpret_cast<const QRgb *>(image.constScanLine(y + 1));
        for (int x = area.left(); x <= area.right(); ++x) {
            const int up = qGray(above[x]);
            const int here = qGray(line[x]);
            const int down = qGray(below[x]);
            if ((here - up) * (here - down) <= 0)
                continue; // between its neighbours: no tooth
            teeth += std::max(0, std::min(std::abs(here - up), std::abs(here - down)) -
                                     std::abs(up - down));
        }
    }
    return teeth / (area.width() * (area.height() - 2));
}

class DeinterlaceTest : public PlayerFixture {
  protected:
    void play(const char *media) {
        if (player->playState() != wmppsStopped)
            player->close();
        player->setURL(address(media));
        ASSERT_TRUE(waitForState(wmppsPlaying));
        ASSERT_TRUE(pictureMoves());
        // The first frame or two come before the deinterlacer is in.
        QTest::qWait(1000);
    }
    // The most combed of a few shown frames.
    double combOfShownFrames() {
        double most = -1e9;
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(150);
            most = std::max(most, comb(picture().convertToFormat(QImage::Format_RGB32)));
        }
        return most;
    }
};

// The scrolling picture woven: about 4; deinterlaced: about 0.15; every other line black: 125.
constexpr double kCombed = 1.0;

TEST_F(DeinterlaceTest, InterlacedChannelsAreDeinterlacedProgressiveOnesLeftAlone) {
    play("media:interlaced.ts");
    EXPECT_LT(combOfShownFrames(), kCombed);

    // Every other line of this picture is black: a comb of its own, which a deinterlacer that
    // took every frame for interlaced would smear.
    play("media:lines.ts");
    EXPECT_GT(combOfShownFrames(), 100 * kCombed);

    // The next interlaced channel is found again.
    play("media:interlaced.ts");
    EXPECT_LT(combOfShownFrames(), kCombed);
}

TEST_F(DeinterlaceTest, TheInterlacedStreamCombsWhenShownAsItComes) {
    play("media:interlaced.ts");
    ASSERT_TRUE(waitFor([&] { return !mpvProperty("vf").isEmpty(); }, 5000));
    // What the picture was before the player deinterlaced: the measure sees the teeth.
    player->playback()->setDecoderProperty("vf", "");
    EXPECT_GT(combOfShownFrames(), kCombed);
}

} // namespace
} // namespace zentavi::testing
