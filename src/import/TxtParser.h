#pragma once
// Reads the TXT lists of Chinese IPTV communities: "分类,#genre#" starts a group, "名称,地址"
// is a channel, whose address part may join backup addresses with '#' (read by AddressLine.h).
// The full-width "，" that a Chinese input method types separates as ',' does.

#include <string_view>

#include "PlaylistEntry.h"

namespace zentavi::import {

// text is UTF-8.
PlaylistCounts parseTxt(std::string_view text, const PlaylistEntrySink &sink);
ParsedPlaylist parseTxt(std::string_view text);

// Whether a trimmed line is a TXT group or channel line.
bool isTxtLine(std::string_view trimmedLine);

} // namespace zentavi::import
