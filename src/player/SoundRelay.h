#pragma once
// Carries a decoder's sound from its pipe to the player's sound output, on a thread of its own.
// It reads as fast as the decoder writes, so a decoder never waits on the sound server: a decoder
// held back would leave its sound ever later than its picture. What the sound output cannot take
// at once (starting up, or after a stall) is dropped in whole sample frames, so the sound stays
// with the picture and in step.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace zentavi {

class SoundRelay {
  public:
    // `outputLost` is called on the relay's thread when the sound output let go of its pipe (it
    // found no device, or failed): until renewOutput(), what comes is dropped.
    explicit SoundRelay(std::function<void()> outputLost = {});
    ~SoundRelay();
    SoundRelay(const SoundRelay &) = delete;
    SoundRelay &operator=(const SoundRelay &) = delete;

    // The reading end the sound output plays from (taken once), or -1.
    int takeOutput();
    // A fresh pipe for the sound output; its reading end, or -1.
    int renewOutput();
    // Relays from this decoder's pipe from now on (taken: closed when replaced); -1 for none.
    void setInput(int pipe);
    // Bytes dropped so far (tests and benchmarks), and written into the sound output's pipe since
    // it was made.
    long long droppedBytes() const { return m_dropped; }
    long long writtenBytes() const { return m_written; }

  private:
    void run();

    std::function<void()> m_outputLost;
    int m_output = -1;     // the sound output's pipe, written here (under the mutex once running)
    int m_outputRead = -1; // its reading end, until taken
    int m_wake = -1;       // eventfd: a new input, or the end
    std::mutex m_mutex;
    int m_nextInput = -1;
    bool m_inputChanged = false;
    bool m_ending = false;
    std::atomic<long long> m_dropped = 0;
    std::atomic<long long> m_written = 0;
    std::thread m_thread;
};

} // namespace zentavi
