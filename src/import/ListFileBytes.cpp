#include "ListFileBytes.h"

#include "TextDecoding.h"

namespace zentavi::import {

ListFileBytes listFileBytes(std::span<const ListRecord> records, TextEncoding encoding) {
    std::string text;
    std::size_t size = 0;
    for (const ListRecord &record : records)
        size += record.name.size() + record.address.size() + 4;
    text.reserve(size);
    for (const ListRecord &record : records) {
        text += record.name;
        text += "\r\n";
        text += record.address;
        text += "\r\n";
    }

    ListFileBytes file;
    file.encoding = encoding;
    file.bytes = encodeFromUtf8(text, encoding);
    if (encoding == TextEncoding::Utf8)
        return file;
    // The program reads a file that is valid UTF-8 as UTF-8; a few GBK characters in a row can
    // be, so such a file is written in UTF-8, which then reads back as the same text.
    if (!isAscii(file.bytes) && isValidUtf8(file.bytes)) {
        file.bytes = encodeFromUtf8(text, TextEncoding::Utf8);
        file.encoding = TextEncoding::Utf8;
        file.utf8Instead = true;
    }
    return file;
}

} // namespace zentavi::import
