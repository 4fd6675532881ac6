// How the player keeps a channel's sound with its picture: what it drops and the audio-delay it
// gives the decoder, from how late frames are seen and sound is heard and what the sound output
// holds.

#include "SoundPictureSync.h"

#include <gtest/gtest.h>

#include <vector>

namespace zentavi {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// Feeds the measures of `seconds` of playing, as they come: the sound output's four times a
// second, frames 25 times.
class Playing {
  public:
    struct Measures {
        std::int64_t heldMs = 100;
        std::int64_t soundLateMs = 0;
        std::int64_t pictureLateMs = 0;
        bool soundMarked = true; // whether the decoder's marks tell the sound's lateness
        bool framesSeen = true;  // minimized: none
        bool outputPlays = true; // starting or stalled: it plays on the spot
    };

    std::int64_t play(SoundPictureSync &sync, double seconds, const Measures &m) {
        std::int64_t droppedMs = 0;
        const std::int64_t end = m_nowNs + std::int64_t(seconds * 1000) * kMs;
        for (; m_nowNs < end; m_nowNs += 40 * kMs) {
            if (m.framesSeen)
                sync.pictureSeen(m.pictureLateMs * kMs, m_nowNs);
            if ((m_nowNs / (40 * kMs)) % 6 != 0) // about every 250 ms
                continue;
            if (m.outputPlays)
                m_playedNs += 240 * kMs;
            const std::optional<std::int64_t> late =
                m.soundMarked ? std::optional(m.soundLateMs * kMs) : std::nullopt;
            sync.soundPlayed(m_playedNs, m.heldMs * kMs, late, m_nowNs);
            droppedMs += sync.takeDropNs() / kMs;
        }
        return droppedMs;
    }
    void restart(SoundPictureSync &sync) { sync.restart(m_nowNs); }

  private:
    std::int64_t m_nowNs = 1000 * kMs;
    std::int64_t m_playedNs = 0;
};

std::int64_t delayMs(const SoundPictureSync &sync) {
    return sync.audioDelayNs() / kMs;
}

TEST(SoundPictureSync, TheSoundGoesAsMuchLaterAsThePictureIsLateAgainstIt) {
    struct Case {
        const char *name;
        std::int64_t soundLateMs, pictureLateMs, delayMs;
    };
    const Case cases[] = {
        {"both on time", 0, 0, 0},
        {"the sound's way is the longer", 150, 0, -150},
        {"frames are drawn early", 60, -40, -100},
        {"the picture's way is the longer", 0, 50, 50},
        {"within a step of none", 10, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SoundPictureSync sync;
        Playing playing;
        EXPECT_EQ(
            playing.play(sync, 4, {.soundLateMs = c.soundLateMs, .pictureLateMs = c.pictureLateMs}),
            0);
        EXPECT_EQ(delayMs(sync), c.delayMs);
    }
}

TEST(SoundPictureSync, WhatWaitedInTheOutputAtAStartIsDroppedOnceThenTheDelayFollows) {
    SoundPictureSync sync;
    Playing playing;
    // The output started late: 300 ms waited in it, and so the sound is heard that much later.
    EXPECT_EQ(playing.play(sync, 1.5, {.heldMs = 300, .soundLateMs = 330}), 200);
    // Until the drop has gone through, what the output says is of before it.
    EXPECT_EQ(playing.play(sync, 0.6, {.heldMs = 300, .soundLateMs = 330}), 0);
    EXPECT_EQ(delayMs(sync), 0);
    EXPECT_EQ(playing.play(sync, 3, {.heldMs = 100, .soundLateMs = 130}), 0);
    EXPECT_EQ(delayMs(sync), -130);
    // Holding a little more than needed is left alone.
    EXPECT_EQ(playing.play(sync, 3, {.heldMs = 125, .soundLateMs = 130}), 0);
}

TEST(SoundPictureSync, TheDelayMovesOnlyBySteps) {
    SoundPictureSync sync;
    Playing playing;
    playing.play(sync, 3, {.soundLateMs = 150});
    ASSERT_EQ(delayMs(sync), -150);
    playing.play(sync, 3, {.soundLateMs = 160});
    EXPECT_EQ(delayMs(sync), -150);
    playing.play(sync, 3, {.soundLateMs = 170});
    EXPECT_EQ(delayMs(sync), -170);
}

TEST(SoundPictureSync, NothingIsDecidedOnWhatDoesNotTell) {
    struct Case {
        const char *name;
        Playing::Measures measures;
    };
    const Case cases[] = {
        {"an output that starts or stalls",
         {.heldMs = 400, .soundLateMs = 300, .outputPlays = false}},
        {"sound no mark tells", {.soundLateMs = 300, .soundMarked = false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SoundPictureSync sync;
        Playing playing;
        EXPECT_EQ(playing.play(sync, 4, c.measures), 0);
        EXPECT_EQ(delayMs(sync), 0);
    }
}

TEST(SoundPictureSync, WithoutFramesTheLastPictureLatenessStands) {
    SoundPictureSync sync;
    Playing playing;
    playing.play(sync, 3, {.soundLateMs = 100, .pictureLateMs = -40});
    ASSERT_EQ(delayMs(sync), -140);
    // Minimized: the sound's way changes after a restart, the picture's is as it was.
    playing.restart(sync);
    playing.play(sync, 3, {.soundLateMs = 60, .framesSeen = false});
    EXPECT_EQ(delayMs(sync), -100);
}

TEST(SoundPictureSync, AfterARestartTheDelayStaysUntilTheWayIsMeasuredAgain) {
    SoundPictureSync sync;
    Playing playing;
    playing.play(sync, 3, {.soundLateMs = 150});
    ASSERT_EQ(delayMs(sync), -150);
    playing.restart(sync);
    playing.play(sync, 1, {.soundLateMs = 60});
    EXPECT_EQ(delayMs(sync), -150);
    playing.play(sync, 2, {.soundLateMs = 60});
    EXPECT_EQ(delayMs(sync), -60);
}

} // namespace
} // namespace zentavi
