#pragma once
// The timing of the decoder playing now, gathered for SoundPictureSync: the marks of its sound
// (when its core means each byte to be heard), what the sound output plays (traced back through
// the relay to the decoder's byte), and when its frames are seen. What SoundPictureSync decides
// is carried out here on the relay (sound dropped) or read by the playback (the audio-delay).

#include "DecoderProtocol.h"
#include "SoundPictureSync.h"

#include <QtGlobal>

#include <cstdint>
#include <deque>
#include <optional>

namespace zentavi {

class SoundRelay;

class SoundTiming {
  public:
    explicit SoundTiming(SoundRelay &relay) : m_relay(relay) {}

    // `decoder` (the number the relay knows its sound by) plays from now on.
    void decoderStarted(quint64 decoder, qint64 nowNs);
    // Its core played the stream again (a load, a reconnect): the sound's way is measured afresh.
    void playbackRestarted(qint64 nowNs);
    void marked(const decoder::SoundMark &mark);
    // The sound output had played `seconds` of its pipe at `atNs`.
    void played(double seconds, qint64 atNs);
    void frameShown(quint64 decoder, qint64 meantNs, qint64 shownNs);

    // The audio-delay the decoder should have, in seconds.
    double audioDelay() const { return double(m_sync.audioDelayNs()) / 1e9; }

  private:
    // When the decoder's core means its byte to be heard, if a mark tells.
    std::optional<qint64> meantFor(std::uint64_t byte) const;

    SoundRelay &m_relay;
    SoundPictureSync m_sync;
    quint64 m_decoder = 0;
    std::deque<decoder::SoundMark> m_marks; // the last few, oldest first
};

} // namespace zentavi
