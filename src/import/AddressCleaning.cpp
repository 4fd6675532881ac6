/*
 * Reduces an address as a playlist writes it to the address alone, trimming blanks at both ends
 * and cutting a '|' suffix when that starts like a request header.
 */
#include "AddressCleaning.h"

#include "TextDecoding.h"

namespace zentavi::import {

namespace {

bool isHeaderNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// "User-Agent=x&Referer=y": a header name, then '='.
bool startsWithHeader(std::string_view text) {
    std::size_t length = 0;
    while (length < text.size() && isHeaderNameChar(text[length]))
        ++length;
    return length > 0 && length < text.size() && text[length] == '=';
}

} // namespace

CleanedAddress cleanAddress(std::string_view written) {
    std::string_view address = trimBlanks(written);
    CleanedAddress cleaned;
    const std::size_t bar = address.find('|');
    // Only the first '|' counts, and one without a header name and '=' behind it stays: "a|b" is
    // kept whole.
    if (bar != std::string_view::npos && startsWithHeader(address.substr(bar + 1))) {
        address = trimBlanks(address.substr(0, bar));
        cleaned.headersCut = true;
    }
    cleaned.address = std::string(address);
    return cleaned;
}

} // namespace zentavi::import
