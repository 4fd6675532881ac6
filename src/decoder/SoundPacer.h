#pragma once
// Between the decoder's sound output and the player: takes the PCM from a small pipe no faster
// than it plays (48 kHz, two channels of 16 bits, by the monotonic clock), so a sound output that
// ran ahead is held back like a sound card's, and forwards it to the player, never waiting for
// the player: what the player does not take at once is dropped.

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
