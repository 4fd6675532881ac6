#pragma once
// ASCII-only case rules for protocol and file-format words (schemes, tags, directives): the
// same in every locale, and no byte outside A-Z/a-z ever changes.

#include <algorithm>
#include <string>
#include <string_view>

namespace zentavi {

constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool isAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char &c : lower)
        c = asciiLower(c);
    return lower;
}

constexpr bool asciiEqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

constexpr bool asciiStartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && asciiEqualsNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace zentavi
