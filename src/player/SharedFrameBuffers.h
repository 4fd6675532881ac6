#pragma once
// The frame buffers the player shares with one decoder: memfds of a fixed size, sealed so that
// neither side can shrink or grow them (a decoder that could shrink one would make the player's
// reads fault), mapped read-only here. They outlive the decoder while a frame of theirs is drawn.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zentavi {

class SharedFrameBuffers {
  public:
    static constexpr std::size_t kCount = 3;

    // Buffers of `bytes` each; null when memfds cannot be had.
    static std::shared_ptr<SharedFrameBuffers> create(std::size_t bytes);
    ~SharedFrameBuffers();
    SharedFrameBuffers(const SharedFrameBuffers &) = delete;
    SharedFrameBuffers &operator=(const SharedFrameBuffers &) = delete;

    std::size_t bytes() const { return m_bytes; }
    const std::uint8_t *data(std::size_t index) const { return m_maps[index]; }
    // The descriptors to pass to the decoder (the player keeps its own).
    const std::array<int, kCount> &descriptors() const { return m_fds; }
    // Once passed on, the player needs only the mappings.
    void closeDescriptors();

  private:
    explicit SharedFrameBuffers(std::size_t bytes) : m_bytes(bytes) {}

    std::size_t m_bytes;
    std::array<int, kCount> m_fds{-1, -1, -1};
    std::array<const std::uint8_t *, kCount> m_maps{};
};

} // namespace zentavi
