#pragma once
// Countries as lists name them: ISO 3166-1 codes (tvg-country="CN", tvg-id="HunanTV.cn") and
// English names (group-title="Hong Kong").

#include <string_view>

namespace zentavi::import {

// A two-letter country code, in any case.
bool isCountryCode(std::string_view code);

// The lower-case code of a country's English name (in any case), or empty.
std::string_view countryCodeOfName(std::string_view name);

} // namespace zentavi::import
