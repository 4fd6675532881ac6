#pragma once

#include <string>
#include <string_view>

#include "ChannelListFile.h"

namespace zentavi {

bool isAscii(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);

// Bytes that do not decode become U+FFFD; never throws.
std::string decodeToUtf8(std::string_view bytes, TextEncoding encoding);

// The way back, for writing lists: bytes that are not valid UTF-8 become U+FFFD first, and
// GB18030 has a code for every character, so nothing else is lost. Throws when iconv has no
// GB18030 converter, as a writer must not quietly write something else.
std::string encodeFromUtf8(std::string_view text, TextEncoding encoding);

// Appends a Unicode code point (not a surrogate) in UTF-8.
void appendUtf8(std::string &out, char32_t code);

// Blank: nothing but bytes 0x00..0x20.
bool isBlank(std::string_view text);

// Removes bytes 0x00..0x20 from both ends.
std::string_view trimBlanks(std::string_view text);

} // namespace zentavi
