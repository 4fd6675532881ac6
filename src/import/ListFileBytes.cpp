#include "ListFileBytes.h"

#include "TextDecoding.h"

namespace zentavi::import {

ListFileBytes listFileBytes(const ListRecords &kept, const ListRecords &added,
                            TextEncoding encoding) {
    // The records are the text already; joined only when there are both.
    std::string joined;
    std::string_view text = added.text();
    if (!kept.empty()) {
        joined.reserve(kept.text().size() + added.text().size());
        joined.append(kept.text()).append(added.text());
        text = joined;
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
