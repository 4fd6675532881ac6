#pragma once
// One end of a SOCK_SEQPACKET channel: whole packets, with descriptors passed alongside
// (SCM_RIGHTS). Plain system calls, usable on both sides and before any thread exists.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zentavi::decoder {

// Sends one packet with `fds` attached; false when the other end is gone.
bool sendPacket(int socket, std::span<const std::uint8_t> packet, std::span<const int> fds = {});

enum class ReceiveResult { Packet, WouldBlock, Closed, Oversized };

// Receives one packet into `packet` (resized to what came) and up to `maxFds` descriptors
// (close-on-exec) into `fds`; more descriptors than asked for are closed. A packet larger than
// `maxSize` is Oversized: the sender broke the protocol.
ReceiveResult receivePacket(int socket, std::vector<std::uint8_t> &packet, std::size_t maxSize,
                            std::vector<int> &fds, std::size_t maxFds, bool wait);

} // namespace zentavi::decoder
