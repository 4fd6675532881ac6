#include "InputText.h"

#include <cstdint>

#include "ChannelListFile.h"
#include "TextDecoding.h"

namespace zentavi::import {

namespace {

constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view utf16LeByteOrderMark = "\xFF\xFE";
constexpr std::string_view utf16BeByteOrderMark = "\xFE\xFF";
constexpr std::uint32_t replacementCharacter = 0xFFFD;

// After the byte order mark. A lone surrogate or an odd last byte becomes U+FFFD, as broken
// GB18030 does.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    const auto unit = [&](std::size_t at) -> std::uint32_t {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    std::string text;
    // Chinese text takes three bytes for two, Latin text one: room for the most, never shrunk
    // (a copy), as pages never written take no memory.
    text.reserve(bytes.size() / 2 * 3);
    std::size_t at = 0;
    for (; at + 1 < bytes.size(); at += 2) {
        std::uint32_t code = unit(at);
        if (code >= 0xD800 && code < 0xDC00 && at + 3 < bytes.size()) {
            const std::uint32_t low = unit(at + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        appendUtf8(text, code >= 0xD800 && code < 0xE000 ? replacementCharacter : code);
    }
    if (at < bytes.size())
        appendUtf8(text, replacementCharacter);
    return text;
}

} // namespace

std::string_view inputEncodingName(InputEncoding encoding) {
    switch (encoding) {
    case InputEncoding::Utf8:
        return "UTF-8";
    case InputEncoding::Gb18030:
        return "GB18030";
    case InputEncoding::Utf16Le:
        return "UTF-16 LE";
    case InputEncoding::Utf16Be:
        return "UTF-16 BE";
    }
    return "unknown";
}

InputText decodeInputText(std::string bytes) {
    InputText input;
    const std::string_view view = bytes;
    for (const auto &[mark, encoding] : {std::pair{utf16LeByteOrderMark, InputEncoding::Utf16Le},
                                         std::pair{utf16BeByteOrderMark, InputEncoding::Utf16Be}}) {
        if (view.starts_with(mark)) {
            input.encoding = encoding;
            input.byteOrderMark = true;
            input.text = utf16ToUtf8(view.substr(mark.size()), encoding == InputEncoding::Utf16Be);
            return input;
        }
    }
    input.byteOrderMark = view.starts_with(utf8ByteOrderMark);
    if (input.byteOrderMark)
        bytes.erase(0, utf8ByteOrderMark.size());
    const bool valid = isValidUtf8(bytes);
    // A byte order mark says UTF-8 even when a few bytes further on are broken.
    input.encoding = input.byteOrderMark || valid ? InputEncoding::Utf8 : InputEncoding::Gb18030;
    if (valid)
        input.text = std::move(bytes);
    else
        input.text =
            decodeToUtf8(bytes, input.byteOrderMark ? TextEncoding::Utf8 : TextEncoding::Gb18030);
    return input;
}

} // namespace zentavi::import
