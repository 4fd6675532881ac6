/*
 * Holds a descriptor that moves from owner to owner but is never copied, so two owners don't close
 * the same number.
 */
#pragma once
// Owns one file descriptor and closes it when it goes; -1 owns nothing.

#include <unistd.h>

#include <utility>

namespace zentavi {

class UniqueDescriptor {
  public:
    UniqueDescriptor() = default;
    explicit UniqueDescriptor(int descriptor) : m_descriptor(descriptor) {}
    ~UniqueDescriptor() { reset(); }
    UniqueDescriptor(UniqueDescriptor &&other) noexcept : m_descriptor(other.release()) {}
    UniqueDescriptor &operator=(UniqueDescriptor &&other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueDescriptor(const UniqueDescriptor &) = delete;
    UniqueDescriptor &operator=(const UniqueDescriptor &) = delete;

    int get() const { return m_descriptor; }
    // 0 is a valid descriptor, so the test is for negative values, not for zero.
    explicit operator bool() const { return m_descriptor >= 0; }
    // Gives the descriptor up without closing it; closing it is then the caller's duty.
    int release() { return std::exchange(m_descriptor, -1); }
    void reset(int descriptor = -1) {
        // The old descriptor is closed before the new one is stored, so don't pass the one already
        // held.
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = descriptor;
    }

  private:
    int m_descriptor = -1;
};

} // namespace zentavi
