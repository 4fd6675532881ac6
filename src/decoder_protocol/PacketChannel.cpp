/*
 * Sends and receives whole packets on a socket, with file descriptors attached as SCM_RIGHTS
 * control data. Neither function keeps state between calls, and both retry when a signal
 * interrupts them. The receiver reads into a buffer sized by the caller's limit, collects the
 * descriptors, and only then judges the packet's size. The caller owns the descriptors in `fds`
 * when the result is Packet; the other results leave that list empty.
 */
#include "PacketChannel.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace zentavi::decoder {

namespace {

constexpr std::size_t kMaxPassedFds = 8;

} // namespace

bool sendPacket(int socket, std::span<const std::uint8_t> packet, std::span<const int> fds) {
    iovec part{const_cast<std::uint8_t *>(packet.data()), packet.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxPassedFds)] = {};
    if (!fds.empty() && fds.size() <= kMaxPassedFds) {
        message.msg_control = control;
        // The space includes the padding after the data, while cmsg_len below leaves it out: for
        // one descriptor on 64-bit Linux, 24 bytes against 20.
        message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
    }
    for (;;) {
        // Without descriptors a plain send: a supervised decoder may not use sendmsg, whose
        // address a system call filter cannot see.
        const ssize_t sent = fds.empty()
                                 ? ::send(socket, packet.data(), packet.size(), MSG_NOSIGNAL)
                                 : ::sendmsg(socket, &message, MSG_NOSIGNAL);
        // A packet goes out whole or not at all, so there is no remainder to send, and 0 is
        // success for an empty packet.
        if (sent >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

ReceiveResult receivePacket(int socket, std::vector<std::uint8_t> &packet, std::size_t maxSize,
                            std::vector<int> &fds, std::size_t maxFds, bool wait) {
    fds.clear();
    // The spare byte exposes an oversized packet: with a limit of 1024, a longer one fills 1025
    // bytes and fails the size check below.
    packet.resize(maxSize + 1);
    iovec part{packet.data(), packet.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxPassedFds)] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received;
    do
        received = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | (wait ? 0 : MSG_DONTWAIT));
    while (received < 0 && errno == EINTR);
    if (received < 0) {
        packet.clear();
        return errno == EAGAIN || errno == EWOULDBLOCK ? ReceiveResult::WouldBlock
                                                       : ReceiveResult::Closed;
    }
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            // The kernel has already opened these descriptors in this process, so a surplus one
            // would leak unless closed here.
            if (fds.size() < maxFds)
                fds.push_back(fd);
            else
                ::close(fd);
        }
    }
    if (received == 0 && message.msg_flags == 0 && fds.empty()) {
        packet.clear();
        return ReceiveResult::Closed;
    }
    // MSG_CTRUNC means control data was cut off, so the descriptors that did arrive are an
    // incomplete set and are closed too.
    if (static_cast<std::size_t>(received) > maxSize ||
        (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        for (int fd : fds)
            ::close(fd);
        fds.clear();
        packet.clear();
        return ReceiveResult::Oversized;
    }
    packet.resize(static_cast<std::size_t>(received));
    return ReceiveResult::Packet;
}

} // namespace zentavi::decoder
