#pragma once
// Reads one channel list file: two-line records of a channel name and its stream address.
// Plain C++ on purpose: no Qt, so it is tested and fuzzed on its own.

#include "ChannelEntries.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace zentavi {

enum class ChannelReadStatus {
    Complete,   // the whole file was read
    CannotOpen, // missing, unreadable, or not a regular file; the caller keeps its lists
    ReadFailed, // reading broke off; the entries read until then are kept
};

enum class TextEncoding { Utf8, Gb18030 };

// What one file held, as read: bytes, untrimmed, in file order.
struct RawChannelList {
    ChannelReadStatus status = ChannelReadStatus::CannotOpen;
    TextEncoding encoding = TextEncoding::Gb18030; // decided from the whole file
    ChannelEntries names;
    ChannelEntries addresses;
};

// The same entries decoded to UTF-8 for showing and playing.
struct ChannelList {
    ChannelReadStatus status = ChannelReadStatus::CannotOpen;
    ChannelEntries names;
    ChannelEntries addresses;
};

// Lines may be of any length, but a file is read up to this size; what lies beyond counts as a
// read that broke off there.
inline constexpr std::size_t kMaxChannelListBytes = std::size_t{256} << 20;

// Parses the bytes of a file as the loader reads them (no decoding).
RawChannelList parseChannelList(std::string_view bytes);

// What a read that broke off after bytesRead keeps: its complete lines, status ReadFailed.
// The line being read when the read failed is lost, as it never reached the lists.
RawChannelList parseInterruptedChannelList(std::string_view bytesRead);

// Reads a file by path; never blocks on a FIFO or device.
RawChannelList readChannelListFile(const std::string &path,
                                   std::size_t maxBytes = kMaxChannelListBytes);

// Reads and decodes: UTF-8 when the whole file is valid UTF-8 (a BOM dropped), else GB18030.
ChannelList loadChannelList(const std::string &path);

} // namespace zentavi
