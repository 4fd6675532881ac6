#pragma once
// Request headers that M3U lists give outside the address line, for the address that follows:
//
//   #EXTINF:-1 http-user-agent="…" http-referrer="…",Name      attributes
//   #EXTVLCOPT:http-user-agent=…  #EXTVLCOPT:http-referrer=…  VLC's options (also http-referer)
//   #EXTHTTP:{"User-Agent":"…","Referer":"…","Cookie":"…"}     a JSON object
//
// Only headers the player sends are taken (User-Agent, Referer, and from #EXTHTTP also Origin
// and Cookie); values are not checked here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AddressLine.h"

namespace zentavi::import {

// A header value as read: one longer than any address line is kept only as far as it takes to
// be refused as too long, not copied whole.
std::string headerValue(std::string_view value);

// The header an #EXTINF attribute or a VLC option stands for ("http-user-agent": User-Agent),
// or empty.
std::string_view vlcHeaderName(std::string_view key);

// The header set by the text after "#EXTVLCOPT:", if it sets one.
std::optional<RequestHeader> vlcOptionHeader(std::string_view option);

// The known headers of the JSON object after "#EXTHTTP:", in order; none when it does not parse.
std::vector<RequestHeader> extHttpHeaders(std::string_view json);

} // namespace zentavi::import
