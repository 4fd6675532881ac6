#pragma once
// Reads the TXT lists of Chinese IPTV communities: "分类,#genre#" starts a group, "名称,地址"
// is a channel, whose address part may join several addresses with '#'.

#include <string>
#include <string_view>
#include <vector>

#include "PlaylistEntry.h"

namespace zentavi::import {

// text is UTF-8.
ParsedPlaylist parseTxt(std::string_view text);

// Whether a trimmed line is a TXT group or channel line.
bool isTxtLine(std::string_view trimmedLine);

// "a#http://b#rtmp://c" -> "a", "http://b", "rtmp://c": a '#' starts a new address only when a
// scheme follows it, so a '#' in a URL's fragment stays.
std::vector<std::string> splitJoinedAddresses(std::string_view addresses);

} // namespace zentavi::import
