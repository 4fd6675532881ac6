#include "SoundPacer.h"

#include "DecoderProtocol.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace zentavi::decoder {

namespace {

constexpr std::int64_t kBytesPerSecond = std::int64_t{kSoundRate} * kSoundChannels * 2;
// libmpv may run this far ahead of the clock (about 21 ms), and the clock this far behind
// before it gives up catching up (a pause, a stall, a new channel).
constexpr int kPipeBytes = 4096;
constexpr std::int64_t kMaxLagNs = 100'000'000;

std::int64_t nowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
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
    ::fcntl(m_inputWrite, F_SETPIPE_SZ, kPipeBytes);
    m_thread = std::thread(&SoundPacer::run, this);
    m_thread.detach(); // lives as long as the process
    return true;
}

void SoundPacer::run() {
    std::uint8_t buffer[1024]; // whole sample frames: 4 bytes each
    std::int64_t startedNs = nowNs();
    std::int64_t played = 0; // bytes since startedNs
    for (;;) {
        const ssize_t got = ::read(m_inputRead, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            return;
        }
        const std::int64_t now = nowNs();
        std::int64_t dueNs = startedNs + played * 1'000'000'000 / kBytesPerSecond;
        if (now - dueNs > kMaxLagNs) {
            // Nothing came for a while (a pause, a stall, a new channel): the clock catches up
            // by no more than the lag it allows, so the sound never comes in a burst.
            startedNs += now - dueNs - kMaxLagNs;
            dueNs = now - kMaxLagNs;
        }
        if (dueNs > now) {
            const std::int64_t waitNs = dueNs - now;
            timespec wait{static_cast<time_t>(waitNs / 1'000'000'000),
                          static_cast<long>(waitNs % 1'000'000'000)};
            while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, &wait) == EINTR) {
            }
        }
        played += got;
        // Whole or not at all (at most PIPE_BUF bytes): the player never gets half a frame.
        [[maybe_unused]] const ssize_t sent = ::write(m_output, buffer, static_cast<size_t>(got));
    }
}

} // namespace zentavi::decoder
