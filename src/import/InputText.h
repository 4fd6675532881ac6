#pragma once
// The text of a downloaded playlist: UTF-8 (with or without a byte order mark) or GB18030,
// decided from the whole file the way the program decides it for its own lists.

#include <string>
#include <string_view>

#include "ChannelListFile.h"

namespace zentavi::import {

struct InputText {
    std::string text; // UTF-8, without the byte order mark
    TextEncoding encoding = TextEncoding::Utf8;
    bool byteOrderMark = false;
};

// Takes the bytes: UTF-8 becomes the text without a copy.
InputText decodeInputText(std::string bytes);

} // namespace zentavi::import
