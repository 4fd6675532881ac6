#pragma once
// Reads an M3U/M3U8 playlist: #EXTINF lines with their attributes and title, each followed by
// its address; other directives and comments are passed over.

#include <string_view>

#include "PlaylistEntry.h"

namespace zentavi::import {

// text is UTF-8. An #EXTINF that the next #EXTINF or the end reaches before any address gives
// an entry without addresses; an address with no #EXTINF before it gives one without a name.
ParsedPlaylist parseM3u(std::string_view text);

bool isM3uMarkerLine(std::string_view trimmedLine);

} // namespace zentavi::import
