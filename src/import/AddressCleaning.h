#pragma once
// Addresses as playlists write them, made into what the program's lists hold.

#include <string>
#include <string_view>

namespace zentavi::import {

struct CleanedAddress {
    std::string address;
    bool headersCut = false; // an "|User-Agent=..." suffix was cut off
};

// Trims blanks, and cuts off the "address|Header=value&..." suffix some players read as
// request headers: the program sends its own, and the suffix would make the address unusable.
CleanedAddress cleanAddress(std::string_view written);

} // namespace zentavi::import
