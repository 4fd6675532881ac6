#include "SoundTiming.h"

#include "SoundRelay.h"

#include <QLoggingCategory>

#include <cmath>
#include <cstdlib>

namespace zentavi {

Q_DECLARE_LOGGING_CATEGORY(lcPlayback)

namespace {

constexpr double kBytesPerSecond = decoder::kSoundRate * decoder::kSoundChannels * 2;
constexpr int kFrameBytes = decoder::kSoundChannels * 2;
// A few seconds of marks: they come four times a second.
constexpr std::size_t kMarks = 16;
// A byte this far past its mark is not told by it (the sound may have stopped between).
constexpr std::uint64_t kMarkReach = std::uint64_t(kBytesPerSecond);
// Farther than this from what the core meant, a lateness is no measure but a hiccup (or a lie).
constexpr qint64 kMaxLateNs = 2'000'000'000;

} // namespace

void SoundTiming::decoderStarted(quint64 decoder, qint64 nowNs) {
    m_decoder = decoder;
    m_marks.clear();
    m_sync.restart(nowNs);
}

void SoundTiming::playbackRestarted(qint64 nowNs) {
    m_sync.restart(nowNs);
}

void SoundTiming::marked(const decoder::SoundMark &mark) {
    m_marks.push_back(mark);
    if (m_marks.size() > kMarks)
        m_marks.pop_front();
}

std::optional<qint64> SoundTiming::meantFor(std::uint64_t byte) const {
    for (auto mark = m_marks.rbegin(); mark != m_marks.rend(); ++mark)
        if (mark->byte <= byte)
            return byte - mark->byte > kMarkReach
                       ? std::nullopt
                       : std::optional<qint64>(mark->heardAtNs + qint64(double(byte - mark->byte) *
                                                                        1e9 / kBytesPerSecond));
    return std::nullopt;
}

void SoundTiming::played(double seconds, qint64 atNs) {
    const auto playedByte = std::llround(seconds * kBytesPerSecond) / kFrameBytes * kFrameBytes;
    const qint64 heldNs =
        qint64(double(m_relay.writtenBytes() - playedByte) * 1e9 / kBytesPerSecond);
    std::optional<qint64> lateNs;
    if (const auto origin = m_relay.originOf(playedByte); origin && origin->source == m_decoder)
        if (const auto meant = meantFor(origin->byte);
            meant && std::abs(atNs - *meant) < kMaxLateNs)
            lateNs = atNs - *meant;
    m_sync.soundPlayed(qint64(seconds * 1e9), heldNs, lateNs, atNs);
    if (const std::int64_t dropNs = m_sync.takeDropNs()) {
        qCDebug(lcPlayback) << "the sound output holds" << heldNs / 1e9 << "s: dropping"
                            << dropNs / 1e9 << "s of the sound to come";
        m_relay.skip(std::int64_t(double(dropNs) * kBytesPerSecond / 1e9));
    }
}

void SoundTiming::frameShown(quint64 decoder, qint64 meantNs, qint64 shownNs) {
    if (decoder == m_decoder && std::abs(shownNs - meantNs) < kMaxLateNs)
        m_sync.pictureSeen(shownNs - meantNs, shownNs);
}

} // namespace zentavi
