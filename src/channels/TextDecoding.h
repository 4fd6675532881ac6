#pragma once

#include <string>
#include <string_view>

#include "ChannelListFile.h"

namespace zentavi {

bool isAscii(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);

// Bytes that do not decode become U+FFFD; never throws.
std::string decodeToUtf8(std::string_view bytes, TextEncoding encoding);

// Blank: nothing but bytes 0x00..0x20.
bool isBlank(std::string_view text);

// Removes bytes 0x00..0x20 from both ends.
std::string_view trimBlanks(std::string_view text);

} // namespace zentavi
