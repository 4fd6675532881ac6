#pragma once
// The program's three regional lists: the window's region buttons, and where zentavi-import
// files each channel.

#include <array>
#include <cstddef>
#include <string_view>

namespace zentavi {

enum class Region { Domestic = 0, Foreign = 1, HongKongTaiwan = 2 };

inline constexpr std::array<Region, 3> allRegions = {Region::Domestic, Region::Foreign,
                                                     Region::HongKongTaiwan};

inline constexpr std::size_t regionIndex(Region region) {
    return static_cast<std::size_t>(region);
}

// "国内", "国外", "港台": the captions of the program's region buttons.
std::string_view regionCaption(Region region);

// "0.dat", "1.dat", "2.dat".
std::string_view regionFileName(Region region);

} // namespace zentavi
