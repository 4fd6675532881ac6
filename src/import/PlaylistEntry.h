#pragma once
// One channel as a downloaded playlist gives it, before anything is checked or placed.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "AddressLine.h"

namespace zentavi::import {

struct PlaylistEntry {
    std::string name;  // UTF-8, trimmed, cut to kMaxNameBytes; empty when the playlist gave none
    std::string group; // the same for the group
    // Where the list says the channel is from (RegionHints.h); views into the playlist's text.
    std::string_view tvgId;
    std::string_view tvgName;
    std::string_view tvgCountry;
    // The address line as written (backups, labels, '|' headers and all), untrimmed; blank for
    // an #EXTINF without one. A view into the playlist's text, which outlives the entry.
    std::string_view address;
    // Request headers the lines around the address ask for, weakest first: a later one replaces
    // an earlier one of the same name. Unchecked; values may hold control bytes.
    std::vector<RequestHeader> headers;
    // The same name and group as the entry right before it in the same playlist: lists repeat a
    // channel once for each source.
    bool repeatsPrevious = false;
    // How many of name and group were longer than kMaxNameBytes (NameLength.h) and cut.
    int namesCut = 0;
    std::size_t line = 0; // where the entry starts, from 1
};

struct PlaylistCounts {
    std::size_t entries = 0;
    std::size_t unreadableLines = 0; // lines that were neither a channel, a group nor a comment
    std::size_t firstUnreadableLine = 0;
};

struct ParsedPlaylist : PlaylistCounts {
    std::vector<PlaylistEntry> entries;
};

// Takes the entries one by one as they are read: a large playlist is never held as entries.
using PlaylistEntrySink = std::function<void(const PlaylistEntry &)>;

// The entries of a sink, in order.
ParsedPlaylist
collectEntries(const std::function<PlaylistCounts(const PlaylistEntrySink &)> &parse);

} // namespace zentavi::import
