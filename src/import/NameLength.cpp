#include "NameLength.h"

#include "TextDecoding.h"

namespace zentavi::import {

BoundedName boundedName(std::string_view name) {
    name = trimBlanks(name);
    if (name.size() <= kMaxNameBytes)
        return {name, false};
    std::size_t end = kMaxNameBytes;
    // Back to the start of the character that would be split (continuation bytes are 10xxxxxx).
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return {trimBlanks(name.substr(0, end)), true};
}

} // namespace zentavi::import
