#include "InputText.h"

#include "TextDecoding.h"

namespace zentavi::import {

namespace {
constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";
}

InputText decodeInputText(std::string bytes) {
    InputText input;
    input.byteOrderMark = std::string_view(bytes).starts_with(utf8ByteOrderMark);
    if (input.byteOrderMark)
        bytes.erase(0, utf8ByteOrderMark.size());
    const bool valid = isValidUtf8(bytes);
    // A byte order mark says UTF-8 even when a few bytes further on are broken.
    input.encoding = input.byteOrderMark || valid ? TextEncoding::Utf8 : TextEncoding::Gb18030;
    if (valid)
        input.text = std::move(bytes);
    else
        input.text = decodeToUtf8(bytes, input.encoding);
    return input;
}

} // namespace zentavi::import
