// libFuzzer target: checks the channel list reader and the decoding against slow, plain
// re-implementations, and that whatever the bytes, every entry decodes to valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelListFile.h"
#include "TextDecoding.h"

namespace {

using namespace zentavi;

// Aborts instead of using assert, so the checks also work in builds with NDEBUG; libFuzzer reports
// the abort as a crash and keeps the input.
void check(bool condition) {
    if (!condition)
        std::abort();
}

// Every byte up to 0x20 counts as blank, control characters included, and so does an empty text.
// Without the cast, bytes from 0x80 up would be negative where char is signed and pass as blank.
bool plainIsBlank(std::string_view text) {
    for (const char byte : text)
        if (static_cast<unsigned char>(byte) > 0x20)
            return false;
    return true;
}

// Decodes code point by code point and rejects by value: overlong, surrogate, too large.
bool plainIsValidUtf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[pos]);
        std::size_t length;
        std::uint32_t codePoint;
        if (lead < 0x80) {
            ++pos;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, codePoint = lead & 0x07;
        } else {
            // A continuation byte without a lead, or 0xF8 and above.
            return false;
        }
        if (pos + length > bytes.size())
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(bytes[pos + i]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each further byte adds six bits: E4 B8 AD goes from 0x4 to 0x138 to 0x4E2D.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Indexed by length, the least value that needs that many bytes. C0 80 decodes to 0, below
        // 0x80, and is rejected as overlong.
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[length] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        pos += length;
    }
    return true;
}

struct Entries {
    std::vector<std::string> names;
    std::vector<std::string> addresses;
};

// The loader's reading, one byte at a time.
Entries plainParse(std::string_view bytes) {
    // The mark is dropped only if all the bytes are valid UTF-8; otherwise its three bytes stay in
    // the first line.
    if (plainIsValidUtf8(bytes) && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    std::size_t pos = 0;
    // Moves the shared pos past the newline. After 0x1A the rest of the line is consumed but not
    // kept: "ab\x1Acd\nef" gives "ab" and leaves pos at "ef".
    const auto readLine = [&] {
        std::string line;
        bool markSeen = false;
        while (pos < bytes.size()) {
            const char byte = bytes[pos++];
            if (byte == '\n')
                break;
            if (byte == '\x1A')
                markSeen = true;
            if (!markSeen && byte != '\r')
                line += byte;
        }
        return line;
    };
    // Looks ahead without moving pos. Only a mark at the start of a line where a name is due ends
    // the list.
    const auto atEndMark = [&] {
        std::size_t at = pos;
        while (at < bytes.size() && bytes[at] == '\r') // CRs not followed by LF are dropped
            ++at;
        return at < bytes.size() && bytes[at] == '\x1A';
    };
    Entries entries;
    while (pos < bytes.size() && !atEndMark()) {
        const std::string name = readLine();
        if (plainIsBlank(name))
            continue;
        entries.names.push_back(name);
        const std::string address = readLine();
        // A blank or absent address is left out while its name stays, so the two lists can differ
        // in length: "A\n\nB\nu\n" gives the names A and B and the single address u.
        if (!plainIsBlank(address))
            entries.addresses.push_back(address);
    }
    return entries;
}

void checkEntries(const RawChannelList &list, std::string_view parsedBytes) {
    const Entries expected = plainParse(parsedBytes);
    check(list.names == expected.names);
    check(list.addresses == expected.addresses);
    // The encoding is judged on all the bytes together, so one invalid sequence makes the whole
    // list GB18030.
    check(list.encoding ==
          (plainIsValidUtf8(parsedBytes) ? TextEncoding::Utf8 : TextEncoding::Gb18030));
    for (const auto *entries : {&list.names, &list.addresses}) {
        for (const std::string_view entry : *entries) {
            const std::string text = decodeToUtf8(entry, list.encoding);
            check(plainIsValidUtf8(text));
            // ASCII reads the same in both encodings, so such entries must come back unchanged
            // whichever was chosen.
            if (list.encoding == TextEncoding::Utf8 || isAscii(entry))
                check(text == entry);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    check(isValidUtf8(bytes) == plainIsValidUtf8(bytes));
    // Both encodings are tried on the same bytes, whether they suit them or not: the output has to
    // be valid UTF-8 either way.
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Gb18030}) {
        const std::string text = decodeToUtf8(bytes, encoding);
        check(plainIsValidUtf8(text));
        if (encoding == TextEncoding::Utf8 && plainIsValidUtf8(bytes))
            check(text == bytes);
    }

    const std::string_view trimmed = trimBlanks(bytes);
    check(trimmed.empty() == plainIsBlank(bytes));
    check(trimmed.empty() || (!plainIsBlank(trimmed.substr(0, 1)) &&
                              !plainIsBlank(trimmed.substr(trimmed.size() - 1))));
    check(isBlank(bytes) == plainIsBlank(bytes));

    const RawChannelList list = parseChannelList(bytes);
    check(list.status == ChannelReadStatus::Complete);
    checkEntries(list, bytes);

    const RawChannelList interrupted = parseInterruptedChannelList(bytes);
    check(interrupted.status == ChannelReadStatus::ReadFailed);
    // An interrupted read counts only up to its last newline, since the line after it may be cut
    // short: "A\nu\nB" is checked as "A\nu\n", and without a newline nothing is left. The encoding
    // is judged on that part too, so a character cut in half at the end can't change it.
    const std::size_t lastNewline = bytes.rfind('\n');
    checkEntries(interrupted, lastNewline == std::string_view::npos
                                  ? std::string_view()
                                  : bytes.substr(0, lastNewline + 1));
    return 0;
}
