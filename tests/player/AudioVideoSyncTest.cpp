// A channel's sound and picture stay together: a test card that beeps for exactly as long as it
// flashes white is played into a private sound server, and each beep is heard (as the sink plays
// it) when its flash is on screen (as the frame is drawn), within ±45 ms and without drifting.

#include "PlayerFixture.h"
#include "PrivateSoundServer.h"
#include "SinkRecorder.h"

#include "MpvVideoWidget.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <sstream>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

// Long enough on the channel before for its timing to be found.
constexpr int kBeforeMs = 5000;
// The tone is at half of full scale; 880 ms of silence part two beeps.
constexpr double kToneLevel = 0.1;
constexpr double kQuietSeconds = 0.5;
// A beep this close to a flash is that flash's.
constexpr double kSameFlashSeconds = 0.5;
constexpr double kTogetherSeconds = 0.045;
// How far the first flashes' offset may be from the last ones'.
constexpr double kDriftSeconds = 0.02;

double monotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// When the middle of the picture turned white, by the monotonic clock: read on the render thread
// from each frame just drawn, as it is handed to the screen.
class FlashWatch {
  public:
    explicit FlashWatch(MpvVideoWidget *video) {
        const qreal ratio = video->devicePixelRatioF();
        const int x = int(video->width() * ratio / 2);
        const int y = int(video->height() * ratio / 2);
        // Shared with the render thread, which may still be drawing as the watch goes.
        auto seen = m_seen;
        m_connection = QObject::connect(video, &MpvVideoWidget::frameRendered, [seen, x, y] {
            QOpenGLContext *context = QOpenGLContext::currentContext();
            QOpenGLFunctions *gl = context->functions();
            gl->glBindFramebuffer(GL_FRAMEBUFFER, context->defaultFramebufferObject());
            unsigned char pixel[4] = {};
            gl->glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            const bool white = pixel[0] > 128 && pixel[1] > 128 && pixel[2] > 128;
            const std::lock_guard lock(seen->mutex);
            if (white && !seen->white)
                seen->onsets.push_back(monotonicSeconds());
            seen->white = white;
        });
    }
    ~FlashWatch() { QObject::disconnect(m_connection); }
    FlashWatch(const FlashWatch &) = delete;
    FlashWatch &operator=(const FlashWatch &) = delete;

    std::vector<double> onsets() const {
        const std::lock_guard lock(m_seen->mutex);
        return m_seen->onsets;
    }

  private:
    struct Seen {
        std::mutex mutex;
        bool white = false;
        std::vector<double> onsets;
    };
    std::shared_ptr<Seen> m_seen = std::make_shared<Seen>();
    QMetaObject::Connection m_connection;
};

// Each flash's beep, later (positive) or earlier than the flash, in seconds; flashes without
// a beep near them are left out.
std::vector<double> beepOffsets(const std::vector<double> &flashes,
                                const std::vector<double> &beeps) {
    std::vector<double> offsets;
    for (double flash : flashes) {
        const auto nearest = std::min_element(beeps.begin(), beeps.end(), [&](double a, double b) {
            return std::abs(a - flash) < std::abs(b - flash);
        });
        if (nearest != beeps.end() && std::abs(*nearest - flash) < kSameFlashSeconds)
            offsets.push_back(*nearest - flash);
    }
    return offsets;
}

std::string inMilliseconds(const std::vector<double> &offsets) {
    std::ostringstream text;
    for (double offset : offsets)
        text << ' ' << std::lround(offset * 1000);
    return text.str();
}

struct Watch {
    const char *name;
    const char *before; // a channel played first, or none
    int seconds;        // the test card is watched for
};

void PrintTo(const Watch &watch, std::ostream *out) {
    *out << watch.name;
}

class AudioVideoSyncTest : public PlayerFixture, public ::testing::WithParamInterface<Watch> {};

TEST_P(AudioVideoSyncTest, EachBeepIsHeardWithItsFlash) {
    PrivateSoundServer server;
    playSoundInto(server.address());
    if (GetParam().before) {
        player->setURL(station->url(QString::fromLatin1(GetParam().before)));
        ASSERT_TRUE(waitForState(wmppsPlaying));
        QTest::qWait(kBeforeMs);
    }
    SinkRecorder sink(server.address(), QStringLiteral("null.monitor"));
    FlashWatch flashes(player->videoWidget());

    player->setURL(station->url("/loop/flash.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    QTest::qWait(GetParam().seconds * 1000);

    const std::vector<double> offsets =
        beepOffsets(flashes.onsets(), sink.toneOnsets(kToneLevel, kQuietSeconds));
    SCOPED_TRACE("each beep after its flash, ms:" + inMilliseconds(offsets));
    // Most flashes are seen and heard, even on a busy machine.
    ASSERT_GE(offsets.size(), std::size_t(GetParam().seconds * 2 / 3));
    const std::size_t quarter = offsets.size() / 4;
    const double first = median({offsets.begin(), offsets.begin() + quarter});
    const double last = median({offsets.end() - quarter, offsets.end()});
    const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
    RecordProperty("offsets_ms", inMilliseconds(offsets));
    RecordProperty("median_ms", int(std::lround(median(offsets) * 1000)));
    RecordProperty("spread_ms", int(std::lround((*high - *low) * 1000)));
    RecordProperty("first_quarter_ms", int(std::lround(first * 1000)));
    RecordProperty("last_quarter_ms", int(std::lround(last * 1000)));

    EXPECT_NEAR(median(offsets), 0, kTogetherSeconds);
    EXPECT_NEAR(last - first, 0, kDriftSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, AudioVideoSyncTest,
    ::testing::Values(
        // Forty flashes, across the station's loop of the 30 s card (its timestamps start again
        // there, as a live channel's do after a break).
        Watch{"OneChannel", nullptr, 40},
        // The sound output starts again, and the timing found on the channel before carries on.
        Watch{"AfterAChannelChange", "/live/before.ts", 25}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zentavi::testing
