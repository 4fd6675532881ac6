#pragma once
// Which kind of playlist a text is, from its content (file names and extensions lie).

#include <string_view>

#include "PlaylistEntry.h"

namespace zentavi::import {

enum class PlaylistFormat { Unknown, M3u, Txt };

// The first line that is typical of one kind decides: "#EXTM3U" or "#EXTINF:" for M3U, a
// "分类,#genre#" or "名称,地址" line for TXT.
PlaylistFormat detectPlaylistFormat(std::string_view text);

std::string_view playlistFormatName(PlaylistFormat format);

// Parses text in the given format; Unknown gives nothing.
PlaylistCounts parsePlaylist(std::string_view text, PlaylistFormat format,
                             const PlaylistEntrySink &sink);
ParsedPlaylist parsePlaylist(std::string_view text, PlaylistFormat format);

} // namespace zentavi::import
