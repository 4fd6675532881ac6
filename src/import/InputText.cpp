#include "InputText.h"

#include "TextDecoding.h"

namespace zentavi::import {

namespace {
constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";
}

InputText decodeInputText(std::string_view bytes) {
    InputText input;
    input.byteOrderMark = bytes.starts_with(utf8ByteOrderMark);
    // A byte order mark says UTF-8 even when a few bytes further on are broken.
    if (input.byteOrderMark || isValidUtf8(bytes)) {
        if (input.byteOrderMark)
            bytes.remove_prefix(utf8ByteOrderMark.size());
        input.encoding = TextEncoding::Utf8;
    } else {
        input.encoding = TextEncoding::Gb18030;
    }
    input.text = decodeToUtf8(bytes, input.encoding);
    return input;
}

} // namespace zentavi::import
