#include "SoundPacer.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zentavi::decoder {

namespace {

constexpr std::int64_t kBytesPerSecond = std::int64_t{kSoundRate} * kSoundChannels * 2;
// The pipe from the output holds one page, and each read takes it: a write of the output's
// buffer then goes through in two halves, each when the one before it was read.
constexpr int kPageBytes = 4096;
constexpr std::int64_t kBufferBytes = std::int64_t{kSoundOutputFrames} * kSoundChannels * 2;
static_assert(kBufferBytes == 2 * kPageBytes);
constexpr std::int64_t kBufferNs = kBufferBytes * 1'000'000'000 / kBytesPerSecond;
// The clock falls this far behind before it gives up catching up (a stall); after a longer
// silence (a pause, a new channel) it starts again where the sound does.
constexpr std::int64_t kMaxLagNs = 100'000'000;

std::int64_t nowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void sleepUntil(std::int64_t ns) {
    const timespec until{static_cast<time_t>(ns / 1'000'000'000),
                         static_cast<long>(ns % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

} // namespace

bool SoundPacer::start(int output) {
    m_output = output;
    ::fcntl(m_output, F_SETFL, O_NONBLOCK);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    m_inputRead = ends[0];
    m_inputWrite = ends[1];
    ::fcntl(m_inputWrite, F_SETPIPE_SZ, kPageBytes);
    m_thread = std::thread(&SoundPacer::run, this);
    m_thread.detach(); // lives as long as the process
    return true;
}

std::optional<SoundMark> SoundPacer::takeMark() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_newMark, std::nullopt);
}

void SoundPacer::mark(const SoundMark &mark) {
    const std::lock_guard lock(m_mutex);
    // A mark that would go back (a burst after a stall) says nothing new.
    if (mark.heardAtNs < m_lastMark.heardAtNs)
        return;
    m_lastMark = mark;
    m_newMark = mark;
}

void SoundPacer::run() {
    std::uint8_t page[kPageBytes];
    std::int64_t dueNs = 0;          // when the next page leaves
    std::int64_t lastReadNs = -1;    // when the pipe was last emptied
    std::int64_t lastArrivalNs = 0;  // when the page read last came into the pipe
    std::int64_t bufferFilledNs = 0; // when the output filled the buffer being read
    std::int64_t taken = 0;          // bytes read from the output
    std::uint64_t sent = 0;          // bytes the player got
    for (;;) {
        pollfd input{m_inputRead, POLLIN, 0};
        if (::poll(&input, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        const std::int64_t arrivalNs = nowNs();
        const bool afresh = lastReadNs < 0 || arrivalNs - lastReadNs > kMaxLagNs;
        if (afresh)
            dueNs = arrivalNs;
        else if (arrivalNs - dueNs > kMaxLagNs)
            dueNs = arrivalNs - kMaxLagNs;
        const std::int64_t inBuffer = taken % kBufferBytes;
        if (inBuffer == 0) {
            // A buffer's first half that waited came as soon as the last read made room, and
            // the buffer was filled when the write before it returned: as the page before came.
            // One that did not wait was filled just now.
            const bool waited = !afresh && arrivalNs - lastReadNs < kBufferNs / 4;
            bufferFilledNs = waited ? lastArrivalNs : arrivalNs;
        }
        lastArrivalNs = arrivalNs;
        if (dueNs > arrivalNs)
            sleepUntil(dueNs);
        const ssize_t got = ::read(m_inputRead, page, sizeof page);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            return;
        }
        lastReadNs = nowNs();
        taken += got;
        dueNs += got * 1'000'000'000 / kBytesPerSecond;
        // Whole or not at all (at most PIPE_BUF bytes): the player never gets half a frame.
        if (::write(m_output, page, static_cast<size_t>(got)) == got) {
            mark({sent, bufferFilledNs + kBufferNs + inBuffer * 1'000'000'000 / kBytesPerSecond});
            sent += static_cast<std::uint64_t>(got);
        }
    }
}

} // namespace zentavi::decoder
