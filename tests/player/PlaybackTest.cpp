// Playing real streams from the loopback station: opening, replacing, closing, failing,
// reconnecting and ending.

#include "PlayerFixture.h"

#include "MpvVideoWidget.h"
#include "TestCards.h"

#include <QElapsedTimer>
#include <QSet>

#include <QTest>
#include <QTimer>
#include <cmath>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

class PlaybackTest : public PlayerFixture {};

struct LiveStream {
    // Becomes the last part of the test's name, so GoogleTest accepts only letters, digits and
    // underscores here.
    const char *name;
    const char *path;
};

// GoogleTest finds this overload by the parameter's namespace and prints the name in place of the
// struct's raw bytes.
void PrintTo(const LiveStream &param, std::ostream *out) {
    *out << param.name;
}

class LiveStreamTest : public PlayerFixture, public ::testing::WithParamInterface<LiveStream> {};

TEST_P(LiveStreamTest, PlaysMovingPictureWithSound) {
    EXPECT_EQ(player->playState(), wmppsUndefined);

    player->setURL(station->url(QString::fromLatin1(GetParam().path)));
    // Opening is reported at once; the call does not wait for the stream.
    EXPECT_EQ(player->playState(), wmppsTransitioning);
    EXPECT_EQ(player->videoWidget()->notice(), QStringLiteral("正在连接…"));

    ASSERT_TRUE(waitForState(wmppsPlaying));
    // The picture is polled for on its own, since the state alone says nothing about what was
    // drawn. This reads the widget's framebuffer; the check on the screen further down also fails
    // if a drawn frame never gets that far.
    EXPECT_TRUE(waitFor([&] { return showsTestPicture(picture()); }, 10000));
    EXPECT_TRUE(pictureMoves());
    EXPECT_TRUE(waitFor([&] { return showsTestPicture(pictureOnScreen()); }, 10000));
    EXPECT_FALSE(player->videoWidget()->isNoticeShown());
    EXPECT_EQ(player->stripCaption(), QStringLiteral("正在播放"));

    // The quick-start probing must not lose the audio that starts after the picture.
    EXPECT_TRUE(waitFor([&] { return mpvProperty("audio-params/samplerate") == "48000"; }, 10000))
        << "audio codec: " << mpvProperty("audio-codec-name").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Streams, LiveStreamTest,
                         ::testing::Values(LiveStream{"MpegTsOverHttp", "/live/plays.ts"},
                                           LiveStream{"Hls", "/hls/plays/index.m3u8"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PlaybackTest, EveryTestCardPlaysWithoutNetwork) {
    // One player goes through all the cards without a close() between them, and EXPECT lets the
    // remaining cards run after one has failed.
    for (const TestCard &card : testCards()) {
        SCOPED_TRACE(std::string(card.name));
        player->setURL(
            QStringLiteral("testcard://") +
            QString::fromUtf8(card.name.data(), static_cast<qsizetype>(card.name.size())));
        // This waits for the new card and not the previous one because setURL() leaves the playing
        // state at once, which NextAddressReplacesTheStream checks.
        EXPECT_TRUE(waitForState(wmppsPlaying));
        // Some cards are still pictures, one is mostly black: each shows more than one colour.
        EXPECT_TRUE(waitFor([&] {
            const QImage image = picture();
            QSet<QRgb> colours;
            for (int y = 0; y < image.height(); y += 8)
                for (int x = 0; x < image.width(); x += 8)
                    colours.insert(image.pixel(x, y));
            return colours.size() > 1;
        }));
    }
    // The cards must play without a single request. The station is shared by the suite and SetUp()
    // doesn't touch it, so requests made by a test that ran earlier in the same suite could count
    // here too.
    EXPECT_EQ(station->requestCount(), 0);
}

// The lit width of the middle row, in the framebuffer's (device) pixels.
int litWidth(const QImage &image) {
    // The picture sits in the middle of the area, so the middle row crosses it whatever the size
    // of the area.
    const int y = image.height() / 2;
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) > 24) {
            if (first < 0)
                first = x;
            last = x;
        }
    // Dark pixels between the outermost lit ones count as well: a row lit from 107 to 426 gives
    // 426 - 107 + 1 = 320. A row with nothing lit gives 0.
    return first < 0 ? 0 : last - first + 1;
}

TEST_F(PlaybackTest, PictureKeepsItsSizeInTheWindowsUnits) {
    // 320 x 240 fits the area: shown at its own size, which on a scaled screen (the entry
    // player.ScaledBy2 runs this at QT_SCALE_FACTOR=2) takes that many times the pixels.
    player->setURL(station->url("/live/own-size.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    const double ratio = player->videoWidget()->devicePixelRatioF();
    // A ratio of 1 expects 320 lit pixels and a ratio of 2 expects 640. The check allows 4 pixels
    // either way, and is repeated because the first frames may not be drawn yet.
    const int expected = qRound(320 * ratio);
    EXPECT_TRUE(waitFor([&] { return std::abs(litWidth(picture()) - expected) <= 4; }, 10000))
        << "lit " << litWidth(picture()) << " device pixels, expected " << expected;
}

TEST_F(PlaybackTest, NextAddressReplacesTheStream) {
    player->setURL(station->url("/live/first.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));

    player->setURL(station->url("/live/second.ts"));
    // Checked without waiting: had the state stayed at playing, the wait on the next line would be
    // met by the first stream.
    EXPECT_EQ(player->playState(), wmppsTransitioning);
    ASSERT_TRUE(waitForState(wmppsPlaying));

    // One stream connection at a time: the first one is let go.
    EXPECT_TRUE(waitFor([&] {
        const QJsonArray open = station->openConnections();
        return open.size() == 1 && open.first()[QLatin1String("paths")].toArray().contains(
                                       QStringLiteral("/live/second.ts"));
    }));
    // The station still lists connections that have ended. Exactly one for the first path means
    // that it was not asked for again, and a "closed" value that is not null means that it was let
    // go.
    const QJsonArray first = station->connectionsFor("/live/first.ts");
    ASSERT_EQ(first.size(), 1);
    EXPECT_FALSE(first.first()[QLatin1String("closed")].isNull());
    EXPECT_TRUE(pictureMoves());
}

struct Closing {
    const char *name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*close)(WMPLib_TLB::TWindowsMediaPlayer &);
};

void PrintTo(const Closing &param, std::ostream *out) {
    *out << param.name;
}

class ClosingTest : public PlayerFixture, public ::testing::WithParamInterface<Closing> {};

TEST_P(ClosingTest, LetsGoOfTheStreamAndReportsNothingOpen) {
    // Each way of closing gets a path of its own, such as /live/close-EmptyUrl.ts, which tells
    // their requests apart at the station.
    const QString path = QStringLiteral("/live/close-%1.ts").arg(GetParam().name);
    player->setURL(station->url(path));
    ASSERT_TRUE(waitForState(wmppsPlaying));

    GetParam().close(*player);
    // The state has to change within the call itself, while the connection may take a moment to go
    // and is waited for.
    EXPECT_EQ(player->playState(), wmppsUndefined);

    EXPECT_TRUE(waitFor([&] { return station->openConnections().isEmpty(); }));
    // Counted only once no connection is open, so a higher number after the quiet spell can only
    // come from a new request.
    const int requests = station->requestCount();
    QTest::qWait(1500); // a quiet spell: nothing may ask for the stream again
    EXPECT_EQ(station->requestCount(), requests);
    EXPECT_EQ(player->playState(), wmppsUndefined);
    EXPECT_FALSE(player->videoWidget()->isNoticeShown());
    // The last frame must not stay on the screen after closing.
    EXPECT_FALSE(showsTestPicture(pictureOnScreen()));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ClosingTest,
    ::testing::Values(Closing{"Close", [](WMPLib_TLB::TWindowsMediaPlayer &p) { p.close(); }},
                      Closing{"EmptyUrl",
                              [](WMPLib_TLB::TWindowsMediaPlayer &p) { p.setURL(""); }}),
    [](const auto &info) { return std::string(info.param.name); });

struct Unplayable {
    const char *name;
    // In the short form that PlayerFixture::address() turns into a full address.
    const char *address;
};

void PrintTo(const Unplayable &param, std::ostream *out) {
    *out << param.name;
}

class UnplayableTest : public PlayerFixture, public ::testing::WithParamInterface<Unplayable> {};

TEST_P(UnplayableTest, SaysSoWithoutStallingTheWindow) {
    // Proof that the Qt thread keeps running: a timer ticks all along.
    int ticks = 0;
    // The timer lives on the test's own thread and fires only while the event loop runs, so a call
    // that blocks this thread costs ticks.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);

    // Started just before setURL(), so time spent inside that call counts too. After 4000 ms, 4000
    // / 20 = 200 ticks were due and 200 / 4 = 50 are enough.
    QElapsedTimer clock;
    clock.start();
    player->setURL(address(GetParam().address));
    // Even an address that fails quickly is first reported as opening; the failure comes later,
    // through the event loop.
    EXPECT_EQ(player->playState(), wmppsTransitioning);
    ASSERT_TRUE(waitForState(wmppsReady, 60000)) << "state " << player->playState();
    // However long it took, the timer kept ticking (at a quarter of its rate, on a busy machine).
    EXPECT_GE(ticks, clock.elapsed() / 20 / 4);

    // Looks through every state reported so far, because a short spell of playing would not show
    // in the final state.
    EXPECT_FALSE(sawState(wmppsPlaying));
    EXPECT_EQ(player->videoWidget()->notice(), QStringLiteral("无法播放"));
    // It stays so until the next address.
    QTest::qWait(1000);
    EXPECT_EQ(player->playState(), wmppsReady);
    player->close();
    EXPECT_FALSE(player->videoWidget()->isNoticeShown());
}

INSTANTIATE_TEST_SUITE_P(Addresses, UnplayableTest,
                         ::testing::Values(Unplayable{"NotFound", "/status/404/x.ts"},
                                           Unplayable{"RefusedPort", "refused"},
                                           Unplayable{"Garbage", "/garbage/x.ts"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PlaybackTest, SilentServerLeavesItOpeningAndCloseLetsGo) {
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);

    player->setURL(station->url("/hang/silent.ts"));
    // Once the connection is there, the station has been reached and what follows tests its
    // silence, not a slow start.
    ASSERT_TRUE(waitFor([&] { return station->connectionsFor("/hang/silent.ts").size() == 1; }));
    const int ticksAtStart = ticks;
    QTest::qWait(2000);
    // In 2000 ms about 2000 / 20 = 100 ticks are due; more than 10 are asked for, which leaves
    // room for a busy machine.
    EXPECT_GT(ticks, ticksAtStart + 10);
    EXPECT_EQ(player->playState(), wmppsTransitioning);
    EXPECT_EQ(player->videoWidget()->notice(), QStringLiteral("正在连接…"));

    // Closing has to work while the stream is still opening, with the server never having
    // answered.
    player->close();
    EXPECT_EQ(player->playState(), wmppsUndefined);
    EXPECT_TRUE(waitFor([&] { return station->openConnections().isEmpty(); }, 10000));
}

struct Outage {
    const char *name;
    StreamTestServer::Drop how;
    // A stream cut off is picked up again by ffmpeg's own reconnecting; one that the server
    // ended properly is over for libmpv, and the control reopens it.
    bool reopenedByControl;
};

void PrintTo(const Outage &param, std::ostream *out) {
    *out << param.name;
}

class OutageTest : public PlayerFixture, public ::testing::WithParamInterface<Outage> {};

TEST_P(OutageTest, DroppedLiveStreamComesBackByItself) {
    const QString path = QStringLiteral("/live/outage-%1.ts").arg(GetParam().name);
    player->setURL(station->url(path));
    ASSERT_TRUE(waitForState(wmppsPlaying));

    // Cleared before the drop, so that the states reported while the stream was first opened can't
    // be taken for a reaction to it.
    states.clear();
    station->drop(3, GetParam().how);
    if (GetParam().reopenedByControl) {
        ASSERT_TRUE(waitForState(wmppsReconnecting));
        EXPECT_EQ(player->videoWidget()->notice(), QStringLiteral("正在重新连接…"));
    } else {
        // Which state comes first is left open here. Without this wait, the wait for playing below
        // could be met at once by the state from before the drop.
        ASSERT_TRUE(waitFor([&] { return !states.empty(); }));
    }

    ASSERT_TRUE(waitForState(wmppsPlaying, 60000)) << "state " << player->playState();
    EXPECT_TRUE(pictureMoves());
    EXPECT_FALSE(player->videoWidget()->isNoticeShown());
    // Ended connections are counted too: the dropped one and at least one that replaced it.
    EXPECT_GE(station->connectionsFor(path).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Station, OutageTest,
                         ::testing::Values(Outage{"Cut", StreamTestServer::Drop::Cut, false},
                                           Outage{"Reset", StreamTestServer::Drop::Reset, false},
                                           Outage{"Ended", StreamTestServer::Drop::End, true}),
                         [](const auto &info) { return std::string(info.param.name); });

struct FiniteMedia {
    const char *name;
    // Also in the short form of PlayerFixture::address(): the first case is a file on disk, the
    // second is served by the station.
    const char *address;
};

void PrintTo(const FiniteMedia &param, std::ostream *out) {
    *out << param.name;
}

class FiniteMediaTest : public PlayerFixture, public ::testing::WithParamInterface<FiniteMedia> {};

TEST_P(FiniteMediaTest, PlaysOnceToItsEnd) {
    player->setURL(address(GetParam().address));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    ASSERT_TRUE(waitForState(wmppsMediaEnded));
    EXPECT_EQ(player->stripCaption(), QStringLiteral("播放完毕"));

    // With the list emptied, even a brief restart that is over again before the checks would leave
    // a state behind.
    states.clear();
    QTest::qWait(1500); // not played again
    EXPECT_EQ(player->playState(), wmppsMediaEnded);
    EXPECT_TRUE(states.empty());
}

INSTANTIATE_TEST_SUITE_P(Media, FiniteMediaTest,
                         ::testing::Values(FiniteMedia{"LocalFile", "media:clip.mp4"},
                                           FiniteMedia{"HlsWithEnd",
                                                       "/vod/short/index.m3u8?segments=3"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zentavi::testing
