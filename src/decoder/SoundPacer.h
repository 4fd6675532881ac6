#pragma once
// The decoder's clock for its sound. libmpv's PCM output is untimed: it writes as fast as it may
// and lets the picture's clock run free, so a live stream whose picture stalls would drain its
// cache at once and never leave buffering. This thread takes the PCM from a small pipe only as
// fast as it plays (48 kHz, two channels of 16 bits, by the monotonic clock), so libmpv's writes
// block like a sound card's, and forwards it to the player, never waiting for the player: what
// the player does not take at once is dropped.

#include <thread>

namespace zentavi::decoder {

class SoundPacer {
  public:
    // `output`: the player's sound pipe (taken). Returns false when no pipe can be had.
    bool start(int output);
    // The descriptor libmpv writes its PCM into.
    int input() const { return m_inputWrite; }

  private:
    void run();

    int m_output = -1;
    int m_inputRead = -1;
    int m_inputWrite = -1;
    std::thread m_thread;
};

} // namespace zentavi::decoder
