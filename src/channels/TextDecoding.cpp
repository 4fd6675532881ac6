#include "TextDecoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <iconv.h>

namespace zentavi {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";            // U+FFFD
constexpr std::string_view gb18030ReplacementCharacter = "\x84\x31\xA4\x37"; // U+FFFD

bool isBlankByte(unsigned char byte) {
    return byte <= 0x20;
}

// Length of the ASCII run at the start of bytes, eight bytes at a time.
std::size_t asciiPrefixLength(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos + 8 <= bytes.size()) {
        std::uint64_t block;
        std::memcpy(&block, bytes.data() + pos, 8);
        if (block & 0x8080808080808080ULL)
            break;
        pos += 8;
    }
    while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80)
        ++pos;
    return pos;
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Checks the UTF-8 sequence that starts at bytes[pos] with a lead byte >= 0x80.
// Returns its length when well-formed, else 0 and sets invalidLength to the bytes that
// belong to the broken sequence (its maximal subpart), which become one U+FFFD.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t pos,
                               std::size_t &invalidLength) {
    const auto byteAt = [&](std::size_t i) -> unsigned char {
        return pos + i < bytes.size() ? static_cast<unsigned char>(bytes[pos + i]) : 0;
    };
    const unsigned char lead = byteAt(0);
    std::size_t length = 0;
    unsigned char secondLow = 0x80, secondHigh = 0xBF; // forbids overlongs and surrogates
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            secondLow = 0xA0;
        if (lead == 0xED)
            secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90;
        if (lead == 0xF4)
            secondHigh = 0x8F;
    } else {
        invalidLength = 1;
        return 0;
    }
    const unsigned char second = byteAt(1);
    if (second < secondLow || second > secondHigh) {
        invalidLength = 1;
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(byteAt(i))) {
            invalidLength = i;
            return 0;
        }
    }
    return length;
}

std::string repairUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t ascii = asciiPrefixLength(bytes.substr(pos));
        out.append(bytes.substr(pos, ascii));
        pos += ascii;
        if (pos >= bytes.size())
            break;
        std::size_t invalidLength = 0;
        if (const std::size_t length = utf8SequenceLength(bytes, pos, invalidLength)) {
            out.append(bytes.substr(pos, length));
            pos += length;
        } else {
            out.append(replacementCharacter);
            pos += invalidLength;
        }
    }
    return out;
}

// One converter per thread and direction: opening one costs far more than converting a name.
class IconvConverter {
  public:
    // replacement: what stands, in the target encoding, for a byte that does not convert.
    IconvConverter(const char *to, const char *from, std::string_view replacement)
        : m_descriptor(iconv_open(to, from)), m_replacement(replacement) {}
    ~IconvConverter() {
        if (isOpen())
            iconv_close(m_descriptor);
    }
    IconvConverter(const IconvConverter &) = delete;
    IconvConverter &operator=(const IconvConverter &) = delete;

    bool isOpen() const { return m_descriptor != reinterpret_cast<iconv_t>(-1); }

    std::string convert(std::string_view bytes) {
        iconv(m_descriptor, nullptr, nullptr, nullptr, nullptr);
        // Either way a character never takes more than three bytes per input byte, and neither
        // does the replacement for one skipped byte; so the buffer rarely runs short.
        std::string out(bytes.size() * 3 + 4, '\0');
        char *in = const_cast<char *>(bytes.data());
        std::size_t inLeft = bytes.size();
        char *outPos = out.data();
        std::size_t outLeft = out.size();
        while (inLeft > 0) {
            if (iconv(m_descriptor, &in, &inLeft, &outPos, &outLeft) !=
                static_cast<std::size_t>(-1))
                break;
            if (errno == E2BIG) {
                const std::size_t used = static_cast<std::size_t>(outPos - out.data());
                out.resize(out.size() * 2);
                outPos = out.data() + used;
                outLeft = out.size() - used;
                continue;
            }
            // EILSEQ, EINVAL (cut off at the end) or anything else: one byte is replaced.
            if (outLeft < m_replacement.size()) {
                const std::size_t used = static_cast<std::size_t>(outPos - out.data());
                out.resize(out.size() + 16);
                outPos = out.data() + used;
                outLeft = out.size() - used;
            }
            std::memcpy(outPos, m_replacement.data(), m_replacement.size());
            outPos += m_replacement.size();
            outLeft -= m_replacement.size();
            ++in;
            --inLeft;
            iconv(m_descriptor, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(static_cast<std::size_t>(outPos - out.data()));
        return out;
    }

  private:
    iconv_t m_descriptor;
    std::string_view m_replacement;
};

std::string decodeGb18030(std::string_view bytes) {
    thread_local IconvConverter converter("UTF-8", "GB18030", replacementCharacter);
    if (converter.isOpen())
        return converter.convert(bytes);
    // Without a converter keep the ASCII and mark everything else as undecodable.
    std::string out;
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) < 0x80)
            out += byte;
        else
            out.append(replacementCharacter);
    }
    return out;
}

// Takes valid UTF-8; GB18030 has a code for every character, so nothing is replaced.
std::string encodeGb18030(std::string_view utf8) {
    thread_local IconvConverter converter("GB18030", "UTF-8", gb18030ReplacementCharacter);
    if (converter.isOpen())
        return converter.convert(utf8);
    throw std::runtime_error("no GB18030 converter (iconv)");
}

} // namespace

bool isAscii(std::string_view bytes) {
    return asciiPrefixLength(bytes) == bytes.size();
}

void appendUtf8(std::string &out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        pos += asciiPrefixLength(bytes.substr(pos));
        if (pos >= bytes.size())
            break;
        std::size_t invalidLength = 0;
        const std::size_t length = utf8SequenceLength(bytes, pos, invalidLength);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

std::string decodeToUtf8(std::string_view bytes, TextEncoding encoding) {
    // ASCII reads the same in both encodings, and most addresses are ASCII.
    if (isAscii(bytes))
        return std::string(bytes);
    if (encoding == TextEncoding::Utf8)
        return isValidUtf8(bytes) ? std::string(bytes) : repairUtf8(bytes);
    return decodeGb18030(bytes);
}

std::string encodeFromUtf8(std::string_view text, TextEncoding encoding) {
    // Repaired only when it needs to be: the text may be a large list.
    std::string repaired;
    if (!isValidUtf8(text)) {
        repaired = repairUtf8(text);
        text = repaired;
    }
    if (encoding == TextEncoding::Utf8 || isAscii(text))
        return repaired.empty() ? std::string(text) : std::move(repaired);
    return encodeGb18030(text);
}

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char byte) { return isBlankByte(static_cast<unsigned char>(byte)); });
}

std::string_view trimBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlankByte(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && isBlankByte(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace zentavi
