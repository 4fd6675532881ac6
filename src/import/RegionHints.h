#pragma once
// Where a list itself says a channel is from, before any word of its name is looked at:
//
//   tvg-id="HunanTV.cn@SD"    the country code after the id's last '.'
//   tvg-country="CN"          the first country given ("HK;TW", also an English name)
//   group-title="Hong Kong"   a group named after a country, in English
//   cn.m3u, us_pluto.m3u      a per-country list's file name (of a web address, its last part)
//
// cn is 国内; hk, tw and mo are 港台; every other country is 国外.

#include <optional>
#include <string_view>

#include "Region.h"

namespace zentavi::import {

std::optional<Region> regionOfCountryCode(std::string_view code);
std::optional<Region> regionFromTvgId(std::string_view tvgId);
std::optional<Region> regionFromTvgCountry(std::string_view tvgCountry);
std::optional<Region> regionFromGroupTitle(std::string_view groupTitle);
// source: a path or an http(s) address, as given to the importer.
std::optional<Region> regionFromListName(std::string_view source);

} // namespace zentavi::import
