#pragma once
// The text of a downloaded playlist: UTF-16 with a byte order mark (Windows Notepad's
// "Unicode"), UTF-8 (with or without one) or GB18030, decided from the whole file the way the
// program decides it for its own lists.

#include <string>
#include <string_view>

namespace zentavi::import {

enum class InputEncoding { Utf8, Gb18030, Utf16Le, Utf16Be };

std::string_view inputEncodingName(InputEncoding encoding);

struct InputText {
    std::string text; // UTF-8, without the byte order mark
    InputEncoding encoding = InputEncoding::Utf8;
    bool byteOrderMark = false;
};

// Takes the bytes: UTF-8 becomes the text without a copy.
InputText decodeInputText(std::string bytes);

} // namespace zentavi::import
