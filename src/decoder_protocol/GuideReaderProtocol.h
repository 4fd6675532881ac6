#pragma once
// The messages between the player and a guide reader, over a SOCK_SEQPACKET pair.
//
// Request: one packet 'G' carrying a memfd of lines, then the local guides' descriptors:
//   from SECONDS / to SECONDS / proxy NAME=VALUE / web ADDRESS / file INDEX (a descriptor after
//   the memfd) / link NAME<TAB>ID / name NAME
// Answer: packets 'S' + a guide's outcome (text, for the log), 'T' + the table's next piece,
// and 'E' when the table is whole.

#include <cstddef>
#include <cstdint>

namespace zentavi::decoder {

inline constexpr std::uint8_t kGuideRequest = 'G';
inline constexpr std::uint8_t kGuideStatus = 'S';
inline constexpr std::uint8_t kGuideTablePiece = 'T';
inline constexpr std::uint8_t kGuideEnd = 'E';
// First of all, with two descriptors: the connection listener and a pidfd of the reader itself
// (sent before the reader has read a byte of a guide).
inline constexpr std::uint8_t kGuideListener = 'L';
inline constexpr std::size_t kGuidePieceBytes = 32 * 1024;
inline constexpr std::size_t kMaxGuideRequestFiles = 16;

} // namespace zentavi::decoder
