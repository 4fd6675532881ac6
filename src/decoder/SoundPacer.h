#pragma once
// Between the decoder's sound output and the player, in the part of a sound card: takes the PCM
// from a pipe of one page no faster than it plays (48 kHz, two channels of 16 bits, by the
// monotonic clock) and forwards it to the player, never waiting for the player: what the player
// does not take at once is dropped.
//
// libmpv's output (SDL's file writer, set up by DecoderMain) fills a buffer of two pages per
// call and fills the next as soon as the write of the last returns; each write waits for this
// thread to make room, so the output keeps this thread's time. libmpv takes a buffer filled at T
// to be heard from T plus one buffer's length: each page's mark says when, for the player to
// compare with what it hears.

#include "DecoderProtocol.h"

#include <mutex>
#include <optional>
#include <thread>

namespace zentavi::decoder {

// The sound output's buffer, in frames: two pipe pages.
inline constexpr int kSoundOutputFrames = 2048;

class SoundPacer {
  public:
    // `output`: the player's sound pipe (taken). Returns false when no pipe can be had.
    bool start(int output);
    // The descriptor libmpv writes its PCM into.
    int input() const { return m_inputWrite; }
    // The newest mark of what the player got since the last call, if any.
    std::optional<SoundMark> takeMark();

  private:
    void run();
    void mark(const SoundMark &mark);

    int m_output = -1;
    int m_inputRead = -1;
    int m_inputWrite = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::optional<SoundMark> m_newMark;
    SoundMark m_lastMark;
};

} // namespace zentavi::decoder
