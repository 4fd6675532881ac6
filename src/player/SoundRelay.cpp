#include "SoundRelay.h"

#include "DecoderProtocol.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zentavi {

namespace {

constexpr int kFrameBytes = decoder::kSoundChannels * 2; // s16
// About 85 ms of sound waits for the sound output at most.
constexpr int kOutputPipeBytes = 16384;
// Writes of at most this size to a pipe are whole or not at all: frames are never split.
constexpr std::size_t kAtomicWrite = 4096;

} // namespace

SoundRelay::SoundRelay() {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return;
    m_outputRead = output[0];
    m_output = output[1];
    ::fcntl(m_output, F_SETFL, O_NONBLOCK);
    ::fcntl(m_output, F_SETPIPE_SZ, kOutputPipeBytes);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread(&SoundRelay::run, this);
}

SoundRelay::~SoundRelay() {
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    const std::uint64_t one = 1;
    if (m_wake >= 0)
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_output, m_outputRead, m_wake, m_nextInput})
        if (fd >= 0)
            ::close(fd);
}

int SoundRelay::takeOutput() {
    return std::exchange(m_outputRead, -1);
}

void SoundRelay::setInput(int pipe) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_nextInput >= 0)
            ::close(m_nextInput);
        m_nextInput = pipe;
        m_inputChanged = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

void SoundRelay::run() {
    int input = -1;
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
                held = 0;
            }
        }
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
        const std::size_t whole = available / kFrameBytes * kFrameBytes;
        if (whole > 0 && ::write(m_output, buffer, whole) < 0)
            m_dropped += static_cast<long long>(whole);
        held = available - whole;
        std::memmove(buffer, buffer + whole, held);
    }
    if (input >= 0)
        ::close(input);
}

} // namespace zentavi
