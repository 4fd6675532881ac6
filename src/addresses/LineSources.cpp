#include "LineSources.h"

#include <utility>

namespace zentavi {

namespace {

bool isBlankByte(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view withoutBlanksAround(std::string_view text) {
    while (!text.empty() && isBlankByte(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlankByte(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::vector<LineSource> lineSources(std::string_view line) {
    std::vector<LineSource> sources;
    for (AddressAlternative &alternative : parseAddressLine(line)) {
        const std::string_view address = withoutBlanksAround(alternative.address);
        sources.push_back({std::string(address), classifyAddress(address),
                           std::move(alternative.headers), alternative.refusal});
    }
    return sources;
}

} // namespace zentavi
