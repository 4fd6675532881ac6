/*
 * Reads request headers out of two kinds of directive text, a VLC option and a JSON object. A VLC
 * option is split at its '=' and yields at most one header. JSON goes through FlatJsonObject,
 * which moves one position forward through the text and collects headers on the way; a failure
 * anywhere drops them all. Overlong values are cut to one byte over kMaxAddressLineBytes, so that
 * they still show as too long.
 */
#include "HeaderDirectives.h"

#include "AsciiCase.h"

#include <cstdint>
#include <string>

#include "AddressPolicy.h"
#include "TextDecoding.h"

namespace zentavi::import {

namespace {

// Just enough JSON for one flat object: string values are kept, other plain values passed
// over, anything nested or broken refuses the whole line rather than guess at it.
class FlatJsonObject {
  public:
    explicit FlatJsonObject(std::string_view text) : m_text(text) {}

    // Headers are added before the rest of the line has been checked, so after a false the vector
    // may already hold some; extHttpHeaders clears it then.
    bool read(std::vector<RequestHeader> &headers) {
        if (!take('{'))
            return false;
        if (!take('}')) {
            // Each comma has to be followed by another key, so {"a":1,} is refused, while {}
            // passes and adds nothing.
            do {
                std::string key;
                if (!readString(key) || !take(':'))
                    return false;
                skipSpace();
                if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                    std::string value;
                    if (!readString(value))
                        return false;
                    // The value has been read even if the key is unknown, because the position has
                    // to get past it.
                    if (const std::string_view name = knownHeaderName(key); !name.empty())
                        headers.push_back({std::string(name), std::move(value)});
                } else if (!plainValue()) {
                    return false;
                }
            } while (take(','));
            if (!take('}'))
                return false;
        }
        skipSpace();
        return m_pos == m_text.size();
    }

  private:
    void skipSpace() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
            ++m_pos;
    }

    bool take(char c) {
        skipSpace();
        if (m_pos >= m_text.size() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    // A number, true, false or null.
    bool plainValue() {
        // Looks at the characters only, so "1-2" passes as well; the value is dropped, not
        // converted. A '[' or '{' matches nothing, which is how nested values are refused.
        const std::size_t start = m_pos;
        const auto plain = [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '+' ||
                   c == '.' || c == 'E';
        };
        while (m_pos < m_text.size() && plain(m_text[m_pos]))
            ++m_pos;
        return m_pos > start;
    }

    bool hex4(std::uint32_t &code) {
        // m_pos never goes past the end of m_text, so this subtraction cannot wrap around.
        if (m_text.size() - m_pos < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // Appends to out, so callers pass an empty string. False when the opening or closing quote is
    // missing or an escape is not a JSON one.
    bool readString(std::string &out) {
        if (!take('"'))
            return false;
        while (m_pos < m_text.size()) {
            // Runs before each character is read, so the finished string is at most one byte over
            // the limit, however long the text is.
            if (out.size() > kMaxAddressLineBytes) // it is refused as too long anyway
                out.resize(kMaxAddressLineBytes + 1);
            const char c = m_text[m_pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                return false;
            switch (const char escaped = m_text[m_pos++]) {
            case '"':
            case '\\':
            case '/':
                out += escaped;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t code = 0;
                if (!hex4(code))
                    return false;
                if (code >= 0xD800 && code < 0xDC00) {
                    std::uint32_t low = 0;
                    if (m_text.substr(m_pos, 2) != "\\u")
                        return false;
                    m_pos += 2;
                    if (!hex4(low) || low < 0xDC00 || low >= 0xE000)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code < 0xE000) {
                    return false;
                }
                appendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

std::string headerValue(std::string_view value) {
    return std::string(value.substr(0, kMaxAddressLineBytes + 1));
}

std::string_view vlcHeaderName(std::string_view key) {
    if (!asciiStartsWithNoCase(key, "http-"))
        return {};
    // The prefix test has made sure of five characters, without which substr(5) could throw.
    const std::string_view name = knownHeaderName(key.substr(5));
    return name == "User-Agent" || name == "Referer" ? name : std::string_view();
}

std::optional<RequestHeader> vlcOptionHeader(std::string_view option) {
    option = trimBlanks(option);
    const std::size_t equals = option.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    const std::string_view name = vlcHeaderName(trimBlanks(option.substr(0, equals)));
    if (name.empty())
        return std::nullopt;
    // Only one outer pair of quotes comes off. A value that is a single '"' keeps it, as the same
    // character would be both front and back.
    std::string_view value = trimBlanks(option.substr(equals + 1));
    // Copied from a VLC command line, the value keeps its quotes.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return RequestHeader{std::string(name), headerValue(value)};
}

std::vector<RequestHeader> extHttpHeaders(std::string_view json) {
    std::vector<RequestHeader> headers;
    if (!FlatJsonObject(trimBlanks(json)).read(headers))
        headers.clear();
    return headers;
}

} // namespace zentavi::import
