#pragma once
// XMLTV times: `YYYYMMDDhhmmss +hhmm`, fields from the right may be left out (`YYYYMMDDhhmm`),
// the offset too (then UTC, as XMLTV says). Seconds since the epoch, or nothing when the text is
// not a time.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zentavi::guide {

std::optional<std::int64_t> parseXmltvTime(std::string_view text);

} // namespace zentavi::guide
