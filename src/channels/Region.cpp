/*
 * Maps each region to its caption and file name; both arrays must keep the order of Region's
 * values.
 */
#include "Region.h"

namespace zentavi {

std::string_view regionCaption(Region region) {
    constexpr std::array<std::string_view, 3> captions = {"国内", "国外", "港台"};
    return captions[regionIndex(region)];
}

std::string_view regionFileName(Region region) {
    constexpr std::array<std::string_view, 3> names = {"0.dat", "1.dat", "2.dat"};
    return names[regionIndex(region)];
}

} // namespace zentavi
