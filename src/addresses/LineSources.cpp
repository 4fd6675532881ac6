/*
 * Splits a line into its alternatives and turns each into a trimmed, classified source, keeping
 * their order.
 */
#include "LineSources.h"

#include <algorithm>
#include <utility>

namespace zentavi {

namespace {

bool isBlankByte(char c) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast, UTF-8 text would
    // count as blank.
    return static_cast<unsigned char>(c) <= 0x20;
}

void cutBlanksAround(std::string &text) {
    text.erase(std::find_if_not(text.rbegin(), text.rend(), isBlankByte).base(), text.end());
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), isBlankByte));
}

} // namespace

std::vector<LineSource> lineSources(std::string_view line) {
    std::vector<LineSource> sources;
    for (AddressAlternative &alternative : parseAddressLine(line)) {
        // Trimmed first, so the verdict and the stored address come from the same text.
        cutBlanksAround(alternative.address);
        AddressVerdict verdict = classifyAddress(alternative.address);
        sources.push_back({std::move(alternative.address), std::move(verdict),
                           std::move(alternative.headers), alternative.refusal});
    }
    return sources;
}

} // namespace zentavi
