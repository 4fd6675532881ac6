#pragma once
// Keeps a channel's sound with its picture, without libmpv. The decoder's core says when it means
// each frame to be seen and each byte of its sound to be heard; the player tells this how late,
// against that, frames were seen and sound was heard, and how much sound its sound output holds.
// This answers with what to do about it:
// - drop sound the output holds beyond what it needs (after a start, when what came while it
//   started waits in it), so that the sound's way stays short and the same from one start to
//   the next;
// - the decoder's audio-delay: how much later than its picture the core sends the sound, the
//   picture's lateness less the sound's, so that both arrive together.
// Neither lateness depends on the audio-delay, so a new one does not disturb the next measure.

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace zentavi {

class SoundPictureSync {
  public:
    // What the sound output needs to hold to play on without a gap (the sound comes in pieces
    // of about 21 ms into buffers of 50 ms), and what it may hold above that before sound is
    // dropped.
    static constexpr std::int64_t kHeldNs = 100'000'000;
    static constexpr std::int64_t kHeldSlackNs = 30'000'000;
    // The audio-delay changes only by more than this: each change makes the core catch up.
    static constexpr std::int64_t kDelayStepNs = 15'000'000;

    // At `nowNs` (the monotonic clock, as every time here) the sound output had played
    // `playedNs` of what it was given and held `heldNs` more, and played sound `lateNs` after the
    // core meant it to be heard (negative: before), when that is known.
    void soundPlayed(std::int64_t playedNs, std::int64_t heldNs, std::optional<std::int64_t> lateNs,
                     std::int64_t nowNs);
    // A frame was seen `lateNs` after the core meant it to be.
    void pictureSeen(std::int64_t lateNs, std::int64_t nowNs);
    // Another decoder, or its core played the stream again: the sound's way is measured afresh
    // (the audio-delay stays until then).
    void restart(std::int64_t nowNs);

    // The audio-delay the decoder should have.
    std::int64_t audioDelayNs() const { return m_audioDelayNs; }
    // How much sound to drop now, once; 0 for none.
    std::int64_t takeDropNs() { return std::exchange(m_dropNs, 0); }

  private:
    struct Sample {
        std::int64_t atNs;
        std::int64_t valueNs;
    };

    void decide();
    static void keepRecent(std::deque<Sample> &samples, std::int64_t nowNs);
    static std::int64_t median(const std::deque<Sample> &samples);

    std::deque<Sample> m_held;
    std::deque<Sample> m_soundLate;
    std::deque<Sample> m_pictureLate;
    std::optional<Sample> m_lastPlayed;   // when, and how much
    std::int64_t m_lastPictureLateNs = 0; // while no frames are seen (minimized)
    std::int64_t m_settledAtNs = 0;       // sound measured before this is left out
    std::int64_t m_audioDelayNs = 0;
    std::int64_t m_dropNs = 0;
};

} // namespace zentavi
