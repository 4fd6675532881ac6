/*
 * Feeds byte strings straight to the list parser and compares the raw names and addresses it
 * returns, with no file involved. Lines are taken in turn as a name and then its address, and the
 * table fixes how blank lines, carriage returns and the 0x1A end mark affect that turn. Separate
 * tests cover the encoding, which is chosen once for the whole input, and
 * parseInterruptedChannelList, which handles input whose reading broke off.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChannelListFile.h"

namespace zentavi {
namespace {

using namespace std::string_literals;
using Entries = std::vector<std::string>;

// One row of the table. The label also becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct ParseCase {
    const char *label;
    std::string bytes;
    Entries names;
    Entries addresses;
};

// Without this overload googletest would print the whole row, including the case with two lines of
// 1,048,576 bytes each.
void PrintTo(const ParseCase &parseCase, std::ostream *out) {
    *out << parseCase.label;
}

class ChannelListParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(ChannelListParsing, ReadsEntriesAsTheLoaderDoes) {
    const ParseCase &parseCase = GetParam();
    // What 0x1A does depends on the turn. At the start of a line where a name is due it ends the
    // list; anywhere else it only cuts its own line short, and reading goes on with the next. So
    // "AB", mark, "CD" gives the name AB, while a mark that starts an address line leaves that
    // line blank and the address missing.
    const RawChannelList list = parseChannelList(parseCase.bytes);
    EXPECT_EQ(list.status, ChannelReadStatus::Complete);
    EXPECT_EQ(list.names, parseCase.names);
    EXPECT_EQ(list.addresses, parseCase.addresses);
}

// "\x1A" is kept apart from a following letter, which would otherwise join the escape.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelListParsing,
    testing::Values(
        ParseCase{"LineFeeds", "CCTV-1\nhttp://a/1\nCCTV-2\nhttp://a/2\n",
                  {"CCTV-1", "CCTV-2"}, {"http://a/1", "http://a/2"}},
        ParseCase{"CrLf", "CCTV-1\r\nhttp://a/1\r\nCCTV-2\r\nhttp://a/2\r\n",
                  {"CCTV-1", "CCTV-2"}, {"http://a/1", "http://a/2"}},
        ParseCase{"LoneCrDropped", "CC\rTV\r\r\nhttp://a\r/1\rB\r", {"CCTV"}, {"http://a/1B"}},
        ParseCase{"NoFinalLineEnd", "A\nhttp://a", {"A"}, {"http://a"}},
        ParseCase{"EmptyFile", "", {}, {}},
        ParseCase{"OnlyBlankLines", "\n \r\n\t\n", {}, {}},
        ParseCase{"LastNameWithoutAddress", "A\nhttp://a\nB\n", {"A", "B"}, {"http://a"}},
        ParseCase{"LastNameAtEndOfFile", "A\nhttp://a\nB", {"A", "B"}, {"http://a"}},
        ParseCase{"BlankLinesBetweenRecords",
                  "\n \t\r\nA\nhttp://a\n\n\x01\x20\x1F\nB\nhttp://b\n\n\n",
                  {"A", "B"}, {"http://a", "http://b"}},
        ParseCase{"BlankAddressShiftsPairing", "A\n \t\nB\nhttp://b\nC\nhttp://c\n",
                  {"A", "B", "C"}, {"http://b", "http://c"}},
        ParseCase{"LineAfterBlankAddressIsAName", "A\n\nhttp://x\nB\n", {"A", "http://x"}, {"B"}},
        ParseCase{"BlanksAroundEntriesKept", " A \t\r\n\t http://a \r\n",
                  {" A \t"}, {"\t http://a "}},
        ParseCase{"NulBytesKept", "\0A\0\nhttp://a\0\n"s, {"\0A\0"s}, {"http://a\0"s}},
        ParseCase{"EndMarkWhereNameIsDue", "A\nhttp://a\n\x1A\nB\nhttp://b\n", {"A"}, {"http://a"}},
        ParseCase{"EndMarkAfterBlankLines", "A\nhttp://a\n\n \n\x1A" "B\nhttp://b\n",
                  {"A"}, {"http://a"}},
        // A lone CR is dropped from the line, so the mark after it still starts the line; a
        // list written with LF CR line ends stops at its mark like any other.
        ParseCase{"CrThenEndMarkWhereNameIsDue", "A\nhttp://a\n\r\r\x1A" "B\nhttp://b\n",
                  {"A"}, {"http://a"}},
        ParseCase{"LfCrLineEndsThenEndMark", "A\n\rhttp://a\n\r\x1A\n\rB\n\rhttp://b\n\r",
                  {"A"}, {"http://a"}},
        ParseCase{"CrLfLineThenEndMark", "A\nhttp://a\r\n\r\n\x1A" "B\nhttp://b\n",
                  {"A"}, {"http://a"}},
        ParseCase{"CrThenEndMarkWhereAddressIsDue", "A\n\r\x1A" "x\nB\nhttp://b\n",
                  {"A", "B"}, {"http://b"}},
        ParseCase{"EndMarkMidNameLine", "AB\x1A" "CD\nhttp://a\n", {"AB"}, {"http://a"}},
        ParseCase{"EndMarkMidAddressLine", "A\nab\x1A" "cd\nB\nhttp://b\n",
                  {"A", "B"}, {"ab", "http://b"}},
        ParseCase{"EndMarkStartsAddressLine", "A\n\x1A" "x\nB\nhttp://b\n",
                  {"A", "B"}, {"http://b"}},
        ParseCase{"EndMarkAfterBlanksOnNameLine", "  \x1A" "X\nA\nhttp://a\n", {"A"}, {"http://a"}},
        ParseCase{"Utf8BomDropped", "\xEF\xBB\xBF" "A\nhttp://a\n", {"A"}, {"http://a"}},
        ParseCase{"VeryLongLine", std::string(1 << 20, 'n') + "\n" + std::string(1 << 20, 'a'),
                  {std::string(1 << 20, 'n')}, {std::string(1 << 20, 'a')}}),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.label); });
// clang-format on

TEST(ChannelListEncoding, IsDecidedFromTheWholeFile) {
    // Plain ASCII reads the same in both encodings and is reported as UTF-8.
    EXPECT_EQ(parseChannelList("A\nhttp://a\n").encoding, TextEncoding::Utf8);
    EXPECT_EQ(parseChannelList("\xE4\xB8\xAD\nhttp://a\n").encoding, TextEncoding::Utf8);
    // 0xD6 opens a two-byte UTF-8 sequence, but 0xD0 cannot continue one, so the input is not
    // UTF-8.
    EXPECT_EQ(parseChannelList("\xD6\xD0\nhttp://a\n").encoding, TextEncoding::Gb18030);
    // One GBK byte late in the file makes every entry GB18030, the UTF-8-looking one too.
    const RawChannelList mixed = parseChannelList("\xE4\xB8\xAD\nhttp://a\n\xD6\xD0\n");
    EXPECT_EQ(mixed.encoding, TextEncoding::Gb18030);
    // The parser leaves the bytes as they were; it only reports which encoding they are to be
    // decoded with.
    EXPECT_EQ(mixed.names, (Entries{"\xE4\xB8\xAD", "\xD6\xD0"}));
}

// The opposite of the NoFinalLineEnd case above: there an unended last line is the end of the file
// and counts, here it may be only part of a line and is dropped. "CCTV" alone therefore gives no
// name.
TEST(InterruptedChannelList, KeepsCompleteLinesOnly) {
    const struct {
        std::string bytesRead;
        Entries names;
        Entries addresses;
    } cases[] = {
        {"", {}, {}},
        {"CCTV", {}, {}},
        {"A\nhttp://a\nB\nhttp://b", {"A", "B"}, {"http://a"}},
        {"A\nhttp://a\nB\nhttp://b\n", {"A", "B"}, {"http://a", "http://b"}},
        {"A\nhttp://a\nB\nhttp://b\nC\nhttp", {"A", "B", "C"}, {"http://a", "http://b"}},
    };
    for (const auto &interrupted : cases) {
        SCOPED_TRACE(interrupted.bytesRead);
        // The status is ReadFailed even for the fourth row, where every line is complete: whole
        // lines do not show that the file had no more.
        const RawChannelList list = parseInterruptedChannelList(interrupted.bytesRead);
        EXPECT_EQ(list.status, ChannelReadStatus::ReadFailed);
        EXPECT_EQ(list.names, interrupted.names);
        EXPECT_EQ(list.addresses, interrupted.addresses);
    }
}

} // namespace
} // namespace zentavi
