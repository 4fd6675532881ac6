#include "ListFileBytes.h"

#include "TextDecoding.h"

namespace zentavi::import {

namespace {

// Piece by piece, as the records hold the text: no copy of the whole list in UTF-8 as well.
std::string encoded(const ListRecords &kept, const ListRecords &added, TextEncoding encoding) {
    std::string bytes;
    // GB18030 is no longer than UTF-8 but for a few rare characters.
    std::size_t size = 0;
    for (const ListRecords *records : {&kept, &added})
        for (const std::string_view piece : records->pieces())
            size += piece.size();
    bytes.reserve(size);
    for (const ListRecords *records : {&kept, &added})
        for (const std::string_view piece : records->pieces())
            bytes += encodeFromUtf8(piece, encoding);
    return bytes;
}

} // namespace

ListFileBytes listFileBytes(const ListRecords &kept, const ListRecords &added,
                            TextEncoding encoding) {
    ListFileBytes file;
    file.encoding = encoding;
    file.bytes = encoded(kept, added, encoding);
    if (encoding == TextEncoding::Utf8)
        return file;
    // The program reads a file that is valid UTF-8 as UTF-8; a few GBK characters in a row can
    // be, so such a file is written in UTF-8, which then reads back as the same text.
    if (!isAscii(file.bytes) && isValidUtf8(file.bytes)) {
        file.bytes = {};
        file.bytes = encoded(kept, added, TextEncoding::Utf8);
        file.encoding = TextEncoding::Utf8;
        file.utf8Instead = true;
    }
    return file;
}

} // namespace zentavi::import
