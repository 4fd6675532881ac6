/*
 * Checks the conversions between list bytes and UTF-8 text, and what counts as blank. isValidUtf8
 * is tested first on its own, then used on the results of decodeToUtf8, which must be valid UTF-8
 * whatever went in. encodeFromUtf8 goes the other way, and its output is decoded again to show
 * that nothing was lost.
 */
#include <string>

#include <gtest/gtest.h>

#include "TextDecoding.h"

namespace zentavi {
namespace {

using namespace std::string_literals;

TEST(TextDecoding, RecognisesUtf8) {
    // Seventeen is one more than 16, so a check that takes ASCII eight or sixteen bytes at a time
    // meets the bad byte after its last full block.
    const std::string longAscii(17, 'a');
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"http://a/1", true},
        {"\xE4\xB8\xAD\xE5\xA4\xAE", true},
        {"\xF0\x9F\x93\xBA", true},
        {"\0\x1A"s, true},
        {"\xD6\xD0", false},         // GBK
        {"\xC0\x80", false},         // overlong NUL
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xE4\xB8", false},         // cut off
        {"\xBF", false},             // stray continuation
        {longAscii + "\xFF", false}, // past the ASCII fast path
        {longAscii + "\xE4\xB8\xAD" + longAscii, true},
    };
    for (const auto &utf8Case : cases) {
        // PrintToString escapes bytes that are not printable, which keeps the trace of a failing
        // row readable.
        SCOPED_TRACE(testing::PrintToString(utf8Case.bytes));
        EXPECT_EQ(isValidUtf8(utf8Case.bytes), utf8Case.valid);
    }
}

// A bad byte must not swallow the valid one after it: in GB18030, 0xD6 before a space gives U+FFFD
// and the space, and a cut-off 0x81 0x30 gives U+FFFD and the digit 0. In UTF-8 a sequence cut off
// after a valid start becomes one U+FFFD, whereas 0xED 0xA0 0x80 becomes three, because 0xA0 may
// not follow 0xED and each byte fails alone.
TEST(TextDecoding, ReplacesWhatDoesNotDecode) {
    const struct {
        std::string bytes;
        TextEncoding encoding;
        std::string text;
    } cases[] = {
        {"http://a/1", TextEncoding::Gb18030, "http://a/1"},
        {"\xD6\xD0\xD1\xEB\xD2\xBB\xCC\xA8", TextEncoding::Gb18030, "中央一台"},
        {"\x81\x30\x81\x30|\x95\x32\x82\x36", TextEncoding::Gb18030, "\u0080|\U00020000"},
        {"\0A\0"s, TextEncoding::Gb18030, "\0A\0"s},
        {"A\x80"
         "B\xFF",
         TextEncoding::Gb18030, "A\uFFFDB\uFFFD"},
        {"\xD6 ", TextEncoding::Gb18030, "\uFFFD "},    // not a second byte
        {"A\xD6", TextEncoding::Gb18030, "A\uFFFD"},    // cut off at the end
        {"\x81\x30", TextEncoding::Gb18030, "\uFFFD0"}, // a four-byte code cut off
        {"\xE4\xB8\xAD", TextEncoding::Utf8, "中"},
        {"A\xC3(", TextEncoding::Utf8, "A\uFFFD("},
        {"\xE4\xB8"
         "A",
         TextEncoding::Utf8, "\uFFFDA"}, // a cut-off sequence is one U+FFFD
        {"\xED\xA0\x80", TextEncoding::Utf8, "\uFFFD\uFFFD\uFFFD"},
        {"\xD6\xD0", TextEncoding::Utf8, "\uFFFD\uFFFD"},
    };
    for (const auto &decodeCase : cases) {
        SCOPED_TRACE(testing::PrintToString(decodeCase.bytes));
        const std::string text = decodeToUtf8(decodeCase.bytes, decodeCase.encoding);
        EXPECT_EQ(text, decodeCase.text);
        EXPECT_TRUE(isValidUtf8(text));
    }
}

TEST(TextDecoding, EncodesUtf8TextForWriting) {
    const struct {
        std::string text;
        TextEncoding encoding;
        std::string bytes;
    } cases[] = {
        {"http://a/1", TextEncoding::Gb18030, "http://a/1"},
        {"中央一台", TextEncoding::Gb18030, "\xD6\xD0\xD1\xEB\xD2\xBB\xCC\xA8"},
        {"\u0080|\U00020000", TextEncoding::Gb18030, "\x81\x30\x81\x30|\x95\x32\x82\x36"},
        {"A\xFF"
         "B",
         TextEncoding::Gb18030,
         "A\x84\x31\xA4\x37"
         "B"}, // not UTF-8: U+FFFD, which GB18030 has too
        {"\0中"s, TextEncoding::Gb18030, "\0\xD6\xD0"s},
        {"中", TextEncoding::Utf8, "中"},
        {"A\xC3(", TextEncoding::Utf8, "A\uFFFD("},
    };
    for (const auto &encodeCase : cases) {
        SCOPED_TRACE(testing::PrintToString(encodeCase.text));
        const std::string bytes = encodeFromUtf8(encodeCase.text, encodeCase.encoding);
        EXPECT_EQ(bytes, encodeCase.bytes);
        // Only valid text can make the round trip. In the other rows the bad byte was already
        // written as U+FFFD and cannot be recovered.
        if (isValidUtf8(encodeCase.text)) {
            EXPECT_EQ(decodeToUtf8(bytes, encodeCase.encoding), encodeCase.text);
        }
    }
}

// Bytes have to be compared as unsigned: where char is signed, 0xA1 is negative and would pass for
// something below a space, and Chinese text would be trimmed away. Blanks inside a text stay, as
// in "a b".
TEST(TextDecoding, BlanksAreTheBytesUpToSpace) {
    const struct {
        std::string text;
        bool blank;
        std::string trimmed;
    } cases[] = {
        {"", true, ""},
        {"\0\x01\t\r\n\x1A\x1F "s, true, ""},
        {" \thttp://a/1 \r\0"s, false, "http://a/1"},
        {"a b", false, "a b"},
        {"\x21", false, "\x21"},
        {"\x7F", false, "\x7F"},
        {"\xA1\xA1", false, "\xA1\xA1"}, // full-width space in GBK is not blank
        {"\xE3\x80\x80", false, "\xE3\x80\x80"},
    };
    for (const auto &blankCase : cases) {
        SCOPED_TRACE(testing::PrintToString(blankCase.text));
        EXPECT_EQ(isBlank(blankCase.text), blankCase.blank);
        EXPECT_EQ(trimBlanks(blankCase.text), blankCase.trimmed);
    }
}

} // namespace
} // namespace zentavi
