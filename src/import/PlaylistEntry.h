#pragma once
// One channel as a downloaded playlist gives it, before anything is checked or placed.

#include <cstddef>
#include <string>
#include <vector>

namespace zentavi::import {

struct PlaylistEntry {
    std::string name;                   // UTF-8, untrimmed; empty when the playlist gave none
    std::string group;                  // UTF-8, trimmed; empty when the playlist gave none
    std::vector<std::string> addresses; // as written, untrimmed; none for an #EXTINF without one
    std::size_t line = 0;               // where the entry starts, from 1
};

struct ParsedPlaylist {
    std::vector<PlaylistEntry> entries;
    std::size_t unreadableLines = 0; // lines that were neither a channel, a group nor a comment
    std::size_t firstUnreadableLine = 0;
};

} // namespace zentavi::import
