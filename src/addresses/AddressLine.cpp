#include "AddressLine.h"

#include "AddressPolicy.h"
#include "AsciiCase.h"

#include <algorithm>
#include <array>

namespace zentavi {

namespace {

struct HeaderName {
    std::string_view spelled; // in a list
    std::string_view http;    // in the request
};
constexpr std::array<HeaderName, 5> kHeaderNames = {{
    {"user-agent", "User-Agent"},
    {"referer", "Referer"},
    {"referrer", "Referer"},
    {"origin", "Origin"},
    {"cookie", "Cookie"},
}};

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = asciiLower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

// A known header name followed by '=' at the start of `text`: its length with the '=', or 0.
size_t headerNameAt(std::string_view text, std::string_view *http = nullptr) {
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return 0;
    const std::string_view name = knownHeaderName(text.substr(0, equals));
    if (name.empty())
        return 0;
    if (http)
        *http = name;
    return equals + 1;
}

// "Name=value&Name=value" with '&' splitting only before a known name; false when it is not.
bool parseHeaders(std::string_view text, std::vector<RequestHeader> &headers,
                  const char *&refusal) {
    headers.clear();
    refusal = nullptr;
    while (!text.empty()) {
        std::string_view name;
        const size_t valueStart = headerNameAt(text, &name);
        if (valueStart == 0)
            return false;
        size_t end = valueStart;
        for (;;) {
            end = text.find('&', end);
            if (end == std::string_view::npos || headerNameAt(text.substr(end + 1)) != 0)
                break;
            ++end;
        }
        const std::string_view raw = text.substr(
            valueStart, (end == std::string_view::npos ? text.size() : end) - valueStart);
        std::string value = percentDecoded(raw);
        if (hasControlByte(raw) || hasControlByte(value))
            refusal = "control byte in a request header";
        headers.push_back({std::string(name), std::move(value)});
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
        if (text.empty())
            return false; // a dangling '&' belongs to no header
    }
    return !headers.empty();
}

bool isNonAscii(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

// Where a label begins ('$'), or npos: text after the last '$' that no URL would hold there.
size_t labelStart(std::string_view address) {
    const size_t dollar = address.rfind('$');
    if (dollar == std::string_view::npos || addressScheme(address).empty())
        return std::string_view::npos;
    const std::string_view label = address.substr(dollar + 1);
    if (std::ranges::any_of(label, [](char c) { return isNonAscii(c) || c == ' '; }))
        return dollar;
    // In the path, a word without URL punctuation is a label ("…/live.m3u8$HD"); in the query it
    // may be part of a value ("?token=ab$cd").
    const bool inQuery = address.substr(0, dollar).find('?') != std::string_view::npos;
    if (!inQuery && label.find_first_of("/=&?#%:") == std::string_view::npos)
        return dollar;
    return std::string_view::npos;
}

AddressAlternative parseAlternative(std::string_view text) {
    AddressAlternative alternative;
    // The first '|' after which everything is a header list starts it.
    for (size_t bar = text.find('|'); bar != std::string_view::npos;
         bar = text.find('|', bar + 1)) {
        std::vector<RequestHeader> headers;
        const char *refusal = nullptr;
        if (parseHeaders(text.substr(bar + 1), headers, refusal)) {
            alternative.headers = std::move(headers);
            alternative.refusal = refusal;
            text = text.substr(0, bar);
            break;
        }
    }
    // Cut until none is left, so that what is written without a label reads the same again.
    for (size_t label = labelStart(text); label != std::string_view::npos; label = labelStart(text))
        text = text.substr(0, label);
    alternative.address = std::string(text);
    return alternative;
}

struct Separator {
    size_t at = std::string_view::npos; // npos: none
    size_t size = 0;
};

// The next separator from `from`: '#' before a known scheme, or "#@", which some lists write
// for the same.
Separator nextAlternative(std::string_view line, size_t from) {
    for (size_t hash = line.find('#', from); hash != std::string_view::npos;
         hash = line.find('#', hash + 1)) {
        const size_t size = line.substr(hash + 1).starts_with('@') ? 2 : 1;
        const std::string_view scheme = addressScheme(line.substr(hash + size));
        if (!scheme.empty() && isKnownScheme(scheme))
            return {hash, size};
    }
    return {};
}

} // namespace

std::string_view knownHeaderName(std::string_view name) {
    for (const HeaderName &known : kHeaderNames)
        if (asciiEqualsNoCase(name, known.spelled))
            return known.http;
    return {};
}

std::vector<AddressAlternative> parseAddressLine(std::string_view line) {
    std::vector<AddressAlternative> alternatives;
    if (line.empty() || line.size() > kMaxAddressLineBytes)
        return alternatives;
    size_t start = 0;
    for (;;) {
        const Separator separator = nextAlternative(line, start);
        alternatives.push_back(parseAlternative(line.substr(start, separator.at - start)));
        if (separator.at == std::string_view::npos)
            break;
        start = separator.at + separator.size;
    }
    return alternatives;
}

std::string headerSuffix(const std::vector<RequestHeader> &headers) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string suffix;
    for (const RequestHeader &header : headers) {
        suffix += suffix.empty() ? '|' : '&';
        suffix += header.name;
        suffix += '=';
        for (const char c : header.value) {
            const auto byte = static_cast<unsigned char>(c);
            // Escaped: what would end the value or the line, or be read as another alternative.
            if (byte <= 0x20 || byte == 0x7f || c == '%' || c == '&' || c == '#' || c == '|' ||
                c == '$') {
                suffix += '%';
                suffix += kHex[byte >> 4];
                suffix += kHex[byte & 15];
            } else {
                suffix += c;
            }
        }
    }
    return suffix;
}

} // namespace zentavi
