#pragma once
// Carries a decoder's sound from its pipe to the player's sound output, on a thread of its own.
// It reads as fast as the decoder writes, so a decoder never waits on the sound server: a decoder
// held back would leave its sound ever later than its picture. What the sound output cannot take
// at once (starting up, or after a stall) is dropped in whole sample frames, and so is what the
// player asks to skip; it remembers which decoder's byte each byte of the output was, so that
// what the output plays can be matched with the decoder's marks.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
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
    // `source` names it in originOf().
    void setInput(int pipe, std::uint64_t source = 0);
    // Drops this much of what comes next (rounded down to whole frames) rather than relaying it.
    void skip(std::int64_t bytes);
    // Bytes dropped so far (tests and benchmarks), and written into the sound output's pipe since
    // it was made.
    long long droppedBytes() const { return m_dropped; }
    long long writtenBytes() const { return m_written; }

    // Where byte `outputByte` of the sound output's pipe came from: the source that setInput()
    // named and the byte of its pipe. Known for the last stretches only.
    struct Origin {
        std::uint64_t source = 0;
        std::uint64_t byte = 0;
    };
    std::optional<Origin> originOf(long long outputByte) const;

  private:
    // From `output` on, the output's bytes follow the source's from `input` on.
    struct Stretch {
        long long output = 0;
        std::uint64_t source = 0;
        std::uint64_t input = 0;
    };

    void run();
    // Under the mutex: `bytes` of the source from `input` on go out now.
    void written(std::uint64_t source, std::uint64_t input, long long bytes);

    std::function<void()> m_outputLost;
    int m_output = -1;     // the sound output's pipe, written here (under the mutex once running)
    int m_outputRead = -1; // its reading end, until taken
    int m_wake = -1;       // eventfd: a new input, or the end
    mutable std::mutex m_mutex;
    int m_nextInput = -1;
    std::uint64_t m_nextSource = 0;
    bool m_inputChanged = false;
    std::deque<Stretch> m_stretches;
    std::atomic<long long> m_toSkip = 0;
    bool m_ending = false;
    std::atomic<long long> m_dropped = 0;
    std::atomic<long long> m_written = 0;
    std::thread m_thread;
};

} // namespace zentavi
