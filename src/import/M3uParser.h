#pragma once
// Reads an M3U/M3U8 playlist: #EXTINF lines with their attributes and title, each followed by
// its address line, and the request headers that #EXTINF attributes, #EXTVLCOPT and #EXTHTTP
// lines give it (see HeaderDirectives.h); other directives and comments are passed over.

#include <string_view>

#include "PlaylistEntry.h"

namespace zentavi::import {

// text is UTF-8. An #EXTINF that the next #EXTINF or the end reaches before any address gives
// an entry without an address; an address with no #EXTINF before it gives one without a name.
// Header lines belong to the entry they are read in, or to the next one when they come before
// its #EXTINF.
PlaylistCounts parseM3u(std::string_view text, const PlaylistEntrySink &sink);
ParsedPlaylist parseM3u(std::string_view text);

bool isM3uMarkerLine(std::string_view trimmedLine);

} // namespace zentavi::import
