#pragma once
// The built-in table that places a group or a channel in a region by the words in its name.
// The words are listed in RegionTable.cpp and in README.

#include <optional>
#include <string_view>

#include "Region.h"

namespace zentavi::import {

// The region whose words the text holds: 港台 words are looked for first (凤凰卫视 is 港台,
// though 卫视 is a 国内 word), then 国内, then 国外; Latin letters in any case.
// Nothing when the text holds none of the words.
std::optional<Region> regionFromTable(std::string_view text);

} // namespace zentavi::import
