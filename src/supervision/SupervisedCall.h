#pragma once
// One connect or bind a decoder asked for, as the supervisor takes it over: the address read
// from the decoder's memory once, and the decoder's socket itself, duplicated into the player.

#include "ConnectionRule.h"

#include <cstdint>
#include <optional>

#include <sys/socket.h>

struct seccomp_notif;

namespace zentavi {

enum class CallKind { Connect, Bind, Join };

class SupervisedCall {
  public:
    SupervisedCall() = default;
    SupervisedCall(SupervisedCall &&other) noexcept;
    SupervisedCall &operator=(SupervisedCall &&other) noexcept;
    ~SupervisedCall();

    static constexpr int kTaken = -1;
    // Reads the call's address from thread `n.pid` and takes its socket through `pidfd`: kTaken,
    // or the errno to answer with (0: the calling thread is gone; answer nothing).
    static int take(const seccomp_notif &n, int listener, int pidfd, SupervisedCall &call);

    std::uint64_t id() const { return m_id; }
    CallKind kind() const { return m_kind; }
    Transport transport() const { return m_transport; }
    // Null for AF_UNSPEC (dissolving a datagram socket's peer), which reaches nothing. For a
    // join, the group (port 0).
    const std::optional<Endpoint> &target() const { return m_target; }
    bool reachesNothing() const {
        return m_kind != CallKind::Join && m_address.ss_family == AF_UNSPEC;
    }
    int socket() const { return m_socket; }

    // Makes the call on the decoder's socket. Returns 0, or the errno to answer with; for a
    // blocking socket whose connect goes on, EINPROGRESS with `pending` set: the connection is
    // done when the socket is writable (finish()).
    int carryOut(bool &pending);
    // A pending connect's outcome.
    int finish();

  private:
    void release();

    std::uint64_t m_id = 0;
    CallKind m_kind = CallKind::Connect;
    Transport m_transport = Transport::Stream;
    // The address, or for a join setsockopt's value (group_source_req is the largest).
    union {
        sockaddr_storage m_address{};
        unsigned char m_value[2 * sizeof(sockaddr_storage) + 8];
    };
    socklen_t m_length = 0;
    int m_level = 0, m_option = 0;
    std::optional<Endpoint> m_target;
    int m_socket = -1;
};

} // namespace zentavi
