/*
 * One thread moves sound from the current decoder's pipe into the sound output's pipe and never
 * waits on the latter: what does not fit is dropped and counted. Other threads leave it a new
 * input in m_nextInput and wake it through an eventfd, while renewOutput() swaps the output
 * directly under the mutex. Each write is noted in m_stretches, from which originOf() traces an
 * output byte back to its source.
 */
#include "SoundRelay.h"

#include "DecoderProtocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zentavi {

namespace {

constexpr int kFrameBytes = decoder::kSoundChannels * 2; // s16
// About 85 ms of sound waits for the sound output at most.
constexpr int kOutputPipeBytes = 16384;
// Writes of at most this size to a pipe are whole or not at all: frames are never split.
constexpr std::size_t kAtomicWrite = 4096;
// Stretches remembered: a few seconds of the output's bytes even when every write is one.
constexpr std::size_t kStretches = 256;

} // namespace

namespace {

// A pipe whose writing end never blocks; false when none can be had.
bool outputPipe(int &read, int &write) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    read = ends[0];
    write = ends[1];
    ::fcntl(write, F_SETFL, O_NONBLOCK);
    ::fcntl(write, F_SETPIPE_SZ, kOutputPipeBytes);
    return true;
}

} // namespace

SoundRelay::SoundRelay(std::function<void()> outputLost) : m_outputLost(std::move(outputLost)) {
    outputPipe(m_outputRead, m_output);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread(&SoundRelay::run, this);
}

SoundRelay::~SoundRelay() {
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    const std::uint64_t one = 1;
    if (m_wake >= 0) [[maybe_unused]]
        const ssize_t written = ::write(m_wake, &one, sizeof one);
    // The thread is joined before the descriptors are closed, or it could still poll or write to a
    // number given to another file.
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_output, m_outputRead, m_wake, m_nextInput})
        if (fd >= 0)
            ::close(fd);
}

int SoundRelay::takeOutput() {
    // Ownership passes to the caller: the destructor then finds -1, and so does a second call.
    return std::exchange(m_outputRead, -1);
}

int SoundRelay::renewOutput() {
    int read = -1, write = -1;
    if (!outputPipe(read, write))
        return -1;
    // The pipe is made before this point, so a failure leaves the old one in use. Bytes are
    // counted per pipe, so the count and the stretches restart with the new one.
    const std::lock_guard lock(m_mutex);
    if (m_output >= 0)
        ::close(m_output);
    m_output = write;
    m_written = 0;
    m_stretches.clear();
    return read;
}

void SoundRelay::setInput(int pipe, std::uint64_t source) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_nextInput >= 0)
            ::close(m_nextInput);
        m_nextInput = pipe;
        m_nextSource = source;
        // The flag tells a wanted -1, which ends the relaying, from no change at all.
        m_inputChanged = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

void SoundRelay::skip(std::int64_t bytes) {
    // Whole frames only, so that a skip never shifts the channels: with 4-byte frames, 1003
    // becomes 1000.
    m_toSkip += bytes / kFrameBytes * kFrameBytes;
}

std::optional<SoundRelay::Origin> SoundRelay::originOf(long long outputByte) const {
    const std::lock_guard lock(m_mutex);
    // From the newest back, the first stretch starting at or before the byte holds it. With
    // stretches at output 0 (source 7, input 0) and 4000 (source 8, input 1000) and 6000 bytes
    // written, byte 4500 is byte 1500 of source 8.
    for (auto stretch = m_stretches.rbegin(); stretch != m_stretches.rend(); ++stretch)
        if (stretch->output <= outputByte && outputByte < m_written)
            return Origin{stretch->source, stretch->input + static_cast<std::uint64_t>(
                                                                outputByte - stretch->output)};
    return std::nullopt;
}

void SoundRelay::written(std::uint64_t source, std::uint64_t input, long long bytes) {
    const long long at = m_written;
    // The last stretch goes on if input and output have advanced equally since it began. From
    // output 0 and input 0, with 4096 bytes written, input 4096 follows; 4496, after a drop of
    // 400, starts a new stretch.
    const bool follows =
        !m_stretches.empty() && m_stretches.back().source == source &&
        m_stretches.back().input + static_cast<std::uint64_t>(at - m_stretches.back().output) ==
            input;
    if (!follows) {
        m_stretches.push_back({at, source, input});
        if (m_stretches.size() > kStretches)
            m_stretches.pop_front();
    }
    m_written += bytes;
}

void SoundRelay::run() {
    // A sound output that let go of its pipe is an error to see, not a signal to die of.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    int input = -1;
    std::uint64_t source = 0;
    std::uint64_t consumed = 0; // of the input, relayed or dropped
    std::uint8_t buffer[kAtomicWrite];
    std::size_t held = 0; // bytes of a frame cut by the last read
    for (;;) {
        pollfd watched[] = {{m_wake, POLLIN, 0}, {input, POLLIN, 0}};
        if (::poll(watched, input >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
            break;
        if (watched[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof count);
            const std::lock_guard lock(m_mutex);
            if (m_ending)
                break;
            if (std::exchange(m_inputChanged, false)) {
                if (input >= 0)
                    ::close(input);
                input = std::exchange(m_nextInput, -1);
                source = m_nextSource;
                consumed = 0;
                held = 0;
            }
        }
        // POLLHUP counts too, so that a pipe whose writer has gone is read to its end, where
        // read() gives 0.
        if (input < 0 || !(watched[1].revents & (POLLIN | POLLHUP)))
            continue;
        const ssize_t got = ::read(input, buffer + held, sizeof buffer - held);
        if (got <= 0) {
            if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(input); // the decoder has gone
                input = -1;
            }
            continue;
        }
        const std::size_t available = held + static_cast<std::size_t>(got);
        // With 4-byte frames, 3 bytes held and 10 read make 13: 12 go on, and 1 is kept for the
        // next read.
        const std::size_t whole = available / kFrameBytes * kFrameBytes;
        const auto skipped =
            static_cast<std::size_t>(std::min<long long>(m_toSkip, static_cast<long long>(whole)));
        m_toSkip -= static_cast<long long>(skipped);
        m_dropped += static_cast<long long>(skipped);
        consumed += skipped;
        if (const std::size_t relayed = whole - skipped; relayed > 0) {
            const std::lock_guard lock(m_mutex);
            if (m_output >= 0 && ::write(m_output, buffer + skipped, relayed) > 0) {
                written(source, consumed, static_cast<long long>(relayed));
            } else {
                m_dropped += static_cast<long long>(relayed);
                if (m_output >= 0 && errno == EPIPE) {
                    ::close(std::exchange(m_output, -1));
                    // The failed write left the blocked SIGPIPE pending on this thread; it is
                    // taken here, with a zero timeout so as not to wait.
                    timespec none{};
                    sigtimedwait(&pipeSignal, nullptr, &none);
                    // The mutex is held here, so the callback must not itself call renewOutput(),
                    // setInput() or originOf().
                    if (m_outputLost)
                        m_outputLost();
                }
            }
            consumed += relayed;
        }
        held = available - whole;
        std::memmove(buffer, buffer + whole, held);
    }
    if (input >= 0)
        ::close(input);
}

} // namespace zentavi
