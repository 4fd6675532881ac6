#pragma once
// The longest channel or group name a list may give: names are shown in a list box, and a name
// of megabytes would only take the machine's memory, in every copy made of it.

#include <cstddef>
#include <string_view>

namespace zentavi::import {

inline constexpr std::size_t kMaxNameBytes = 1024;

struct BoundedName {
    std::string_view text; // trimmed, at most kMaxNameBytes
    bool cut = false;
};

// Trims a name (UTF-8) and cuts a longer one at the last whole character that fits.
BoundedName boundedName(std::string_view name);

} // namespace zentavi::import
