#include "SoundPictureSync.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zentavi {

namespace {

// Measures older than this are left out.
constexpr std::int64_t kWindowNs = 2'000'000'000;
// Enough to decide on: the sound output's answers come four times a second, frames 25 or more.
constexpr std::size_t kEnoughHeld = 4;
constexpr std::size_t kEnoughSound = 4;
constexpr std::size_t kEnoughPicture = 10;
// After a drop, what the output held and played until it has gone through is left out.
constexpr std::int64_t kSettleNs = 500'000'000;

} // namespace

void SoundPictureSync::soundPlayed(std::int64_t playedNs, std::int64_t heldNs,
                                   std::optional<std::int64_t> lateNs, std::int64_t nowNs) {
    // An output that is starting or stalled plays less than the time that passes: it says
    // nothing of the way the sound takes once it plays.
    const std::optional<Sample> last = std::exchange(m_lastPlayed, Sample{nowNs, playedNs});
    if (!last || (playedNs - last->valueNs) * 2 < nowNs - last->atNs || nowNs < m_settledAtNs)
        return;
    m_held.push_back({nowNs, heldNs});
    keepRecent(m_held, nowNs);
    if (m_held.size() >= kEnoughHeld) {
        if (const std::int64_t held = median(m_held); held > kHeldNs + kHeldSlackNs) {
            m_dropNs += held - kHeldNs;
            m_settledAtNs = nowNs + held - kHeldNs + kSettleNs;
            m_held.clear();
            m_soundLate.clear();
            return;
        }
    }
    if (lateNs) {
        m_soundLate.push_back({nowNs, *lateNs});
        keepRecent(m_soundLate, nowNs);
        decide();
    }
}

void SoundPictureSync::pictureSeen(std::int64_t lateNs, std::int64_t nowNs) {
    m_pictureLate.push_back({nowNs, lateNs});
    keepRecent(m_pictureLate, nowNs);
    decide();
}

void SoundPictureSync::restart(std::int64_t nowNs) {
    m_held.clear();
    m_soundLate.clear();
    m_pictureLate.clear();
    m_lastPlayed.reset();
    m_settledAtNs = nowNs;
}

void SoundPictureSync::decide() {
    if (m_pictureLate.size() >= kEnoughPicture)
        m_lastPictureLateNs = median(m_pictureLate);
    if (m_soundLate.size() < kEnoughSound)
        return;
    const std::int64_t wanted = m_lastPictureLateNs - median(m_soundLate);
    if (std::abs(wanted - m_audioDelayNs) > kDelayStepNs)
        m_audioDelayNs = wanted;
}

void SoundPictureSync::keepRecent(std::deque<Sample> &samples, std::int64_t nowNs) {
    while (!samples.empty() && nowNs - samples.front().atNs > kWindowNs)
        samples.pop_front();
}

std::int64_t SoundPictureSync::median(const std::deque<Sample> &samples) {
    std::vector<std::int64_t> values;
    values.reserve(samples.size());
    for (const Sample &sample : samples)
        values.push_back(sample.valueNs);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace zentavi
