// Playlists in, the program's three list files out, byte for byte.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ImportFixture.h"

namespace zentavi::import {
namespace {

using namespace testing_support;
using Lists = std::array<std::optional<std::string>, 3>; // nullopt: no such file

// A row of the tables below. Rows fill it in declaration order, so the order of the fields is part
// of every row: inputs and options have the same type, and swapping those two would still compile.
// The last two fields have initialisers so that a row can stop after the expected lists; a new
// field that few rows need fits at the end in the same way.
struct ImportCase {
    // Becomes the last part of the test's name through caseName(), so it has to be made of ASCII
    // letters, digits and underscores and be unique within its suite.
    std::string label;
    // The order is the order on the command line, and it counts: of two entries with the same
    // address in one list the later is dropped, also when it comes from a later file.
    std::vector<std::string> inputs; // the bytes of each playlist file
    // These go after --database and before the playlist paths. An option's value may be an
    // argument of its own, as in "--map", "电影=0", or follow an equals sign, as in "--map=央视=1",
    // where the value holds a second '='.
    std::vector<std::string> options;
    // Indexed by region, 0 to 2, as the file names are. A nullopt leaves that file unmade, and a
    // row's {} does so for all three, so that run starts with an empty Database folder.
    Lists before; // the lists there before
    // All three are compared in each row, so a row also shows that no channel strayed into another
    // region. Text beyond ASCII goes through gb() unless the list is expected in UTF-8; plain
    // ASCII has the same bytes in both encodings and needs no conversion.
    Lists after;
    // Looked for anywhere in standard output, so it may be part of a line or, with \n inside,
    // several lines in a row. A row that leaves it out has an empty string here, which find()
    // meets at position 0, so the check passes.
    std::string says = {};                   // a line of the summary
    // Matched to the inputs by index. An input without a name here is called input0, input1 and so
    // on, which gives the region rules nothing to go by; a name such as cn.m3u is itself a hint.
    std::vector<std::string> fileNames = {}; // of the inputs, when it matters
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ImportCase. Without it the parameter would be shown as a dump of the object's raw bytes.
void PrintTo(const ImportCase &importCase, std::ostream *out) {
    *out << importCase.label;
}

// Puts the given ending in place of each \n, so one playlist can be tried with every kind of line
// end: "a\nb" with "\r" gives "a\rb". The text must have bare \n ends; one that already has \r\n
// would come out with \r\r\n.
std::string lineEndings(std::string text, std::string_view ending) {
    std::string out;
    // Going byte by byte is fine for UTF-8, because every byte of a multi-byte character is 0x80
    // or above and so can't be taken for a \n.
    for (const char c : text)
        out += c == '\n' ? std::string(ending) : std::string(1, c);
    return out;
}

// ImportFolderTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in testing::Test a second time and make the base
// ambiguous.
class ImportTable : public ImportFolderTest, public testing::WithParamInterface<ImportCase> {};

// Runs once for each row of each suite below. GoogleTest makes a new fixture every time, with a
// temporary folder of its own, so no row sees the lists of another and the rows can run in any
// order. A new row needs no code here as long as its run is meant to succeed; a run that should
// fail can't be a row, since a status other than 0 ends the test.
TEST_P(ImportTable, WritesTheExpectedBytes) {
    const ImportCase &importCase = GetParam();
    // The old lists have to be in place before the run, which keeps their entries with --append
    // and writes over them with --replace.
    for (int region = 0; region < 3; ++region)
        if (importCase.before[region])
            writeList(region, *importCase.before[region]);
    // A copy, because the parameter is const and shared, and the paths of the playlists are still
    // to be added behind the options.
    std::vector<std::string> arguments = importCase.options;
    // writeInput() puts the playlists in the folder above Database, so that strayFiles() doesn't
    // count them as left-overs, and returns the full path, so the run doesn't depend on the
    // working directory.
    for (std::size_t i = 0; i < importCase.inputs.size(); ++i)
        arguments.push_back(writeInput(
            i < importCase.fileNames.size() ? importCase.fileNames[i] : "input" + std::to_string(i),
            importCase.inputs[i]));

    // Calls the entry function in this process, with --database put in front of the arguments, so
    // the lists of whoever runs the tests are not touched and the output comes back as strings.
    const RunResult result = importHere(arguments);
    // An ASSERT, unlike the checks after it: when the run itself failed, its error text is what
    // matters, and differences in three lists would only bury it.
    ASSERT_EQ(result.status, 0) << result.err;
    const Lists written = lists();
    for (int region = 0; region < 3; ++region) {
        // Both sides of the comparison are just bytes, so without this a failure wouldn't tell
        // which of the three files differs.
        SCOPED_TRACE(std::to_string(region) + ".dat");
        // Compares optionals, so a missing file and an empty one are different results. It is an
        // EXPECT so that one run reports every list that differs.
        EXPECT_EQ(written[region], importCase.after[region]);
    }
    // After a successful run nothing but the lists and the guide files may remain in Database; a
    // temporary file left behind shows up here by name.
    EXPECT_EQ(strayFiles(), std::vector<std::string>());
    EXPECT_NE(result.out.find(importCase.says), std::string::npos) << result.out;
}

// Gives each test its row's label in place of a number, as in
// M3u/ImportTable.WritesTheExpectedBytes/CrInput. A filter on one row then still works after rows
// are added before it.
std::string caseName(const testing::TestParamInfo<ImportCase> &info) {
    return info.param.label;
}

// Commas stand inside quoted values of both kinds, double and single. The title starts after the
// first comma outside quotes, and from there on a comma belongs to it, so the first channel is
// "CCTV-1 综合, 高清" and not a piece of tvg-name or group-title. The group "央视,高清" still leads to
// list 0, and 港澳台 to list 2.
const std::string attributes =
    "#EXTM3U x-tvg-url=\"http://e/a.xml,http://e/b.xml\"\n"
    "#EXTINF:-1 tvg-id=\"c1\" tvg-name=\"CCTV1, HD\" tvg-logo=\"http://l/1.png\" "
    "group-title=\"央视,高清\",CCTV-1 综合, 高清\n"
    "http://a/1.m3u8\n"
    "#EXTINF:-1 tvg-name='TVB, Jade' group-title='港澳台',翡翠台\n"
    "http://h/1\n";

// The header line for the first channel is followed by an empty line and one of blanks before the
// address comes, and it must survive both. The second channel has no such line and must not
// inherit the first one's header. The text is used with \n, \r\n and \r ends, so nothing in it may
// depend on one of them.
const std::string channelsWithComments = "#EXTM3U\n"
                                         "\n"
                                         "# a comment\n"
                                         "#EXTINF:-1 group-title=\"卫视\",湖南卫视\n"
                                         "#EXTVLCOPT:http-user-agent=Mozilla\n"
                                         "\n"
                                         "   \n"
                                         "http://a/hn\n"
                                         "#EXTINF:-1,BBC\n"
                                         "http://b/1\n";
// Shared by the three rows that differ only in the input's line ends: lists are written with \r\n
// whatever came in. The header line has become a '|' suffix of the address it preceded.
const Lists channelsWithCommentsWritten = {gb("湖南卫视\r\nhttp://a/hn|User-Agent=Mozilla\r\n"),
                                           "BBC\r\nhttp://b/1\r\n", ""};

// Saved by Windows Notepad as "Unicode"; 𠀀 takes a surrogate pair.
const std::string notepadM3u = "#EXTM3U\r\n"
                               "#EXTINF:-1 group-title=\"央视\",CCTV-1 综合\r\nhttp://a/1\r\n"
                               "#EXTINF:-1,𠀀 Ünïcode\r\nhttp://f/1\r\n";
// GB18030 can encode every Unicode character, so even 𠀀 and the accented letters don't force the
// second list into another encoding. Both byte orders of the input must lead to these same bytes.
const Lists notepadM3uWritten = {gb("CCTV-1 综合\r\nhttp://a/1\r\n"),
                                 gb("𠀀 Ünïcode\r\nhttp://f/1\r\n"), ""};

// Has a comma in it, after "KHTML". Where the directive stands in the title's place, the whole
// rest of the line has to be taken as its value; cutting at the last comma would leave only " like
// Gecko)".
const std::string browser =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko)";
// Only the blanks are escaped, each as %20. Parentheses, semicolons, slashes and the comma stay as
// they are in a written header value.
const std::string browserEncoded = "Mozilla/5.0%20(Windows%20NT%2010.0;%20Win64;%20x64)%20"
                                   "AppleWebKit/537.36%20(KHTML,%20like%20Gecko)";

// Lists repeat a channel right after itself, once for each source.
const std::string repeatedM3u = "#EXTM3U\n"
                                "#EXTINF:-1 group-title=\"央视\",CCTV-1\nhttp://a/1$IPv4\n"
                                "#EXTINF:-1 group-title=\"央视\",CCTV-1\n"
                                "#EXTVLCOPT:http-user-agent=UA2\nhttp://a/2\n"
                                "#EXTINF:-1 group-title=\"央视\",CCTV-1\nhttp://a/1\n"
                                "#EXTINF:-1 group-title=\"央视\",CCTV-2\nav://lavfi:testsrc\n"
                                "#EXTINF:-1 group-title=\"央视\",CCTV-2\nhttp://b/1\n"
                                "#EXTINF:-1 group-title=\"卫视\",CCTV-2\nhttp://b/2\n"
                                "#EXTINF:-1 group-title=\"央视\",CCTV-1\nhttp://a/3\n";
const std::string repeatedNextFile = "#EXTINF:-1 group-title=\"央视\",CCTV-1\nhttp://a/4\n";

INSTANTIATE_TEST_SUITE_P(
    M3u, ImportTable,
    testing::Values(
        ImportCase{
            "AttributesWithCommasInQuotes",
            {attributes},
            {},
            {},
            {gb("CCTV-1 综合, 高清\r\nhttp://a/1.m3u8\r\n"), "", gb("翡翠台\r\nhttp://h/1\r\n")}},
        ImportCase{"ExtinfWithoutAddressIsDropped",
                   {"#EXTM3U\n"
                    "#EXTINF:-1,CCTV-1\n"
                    "#EXTINF:-1,CCTV-2\n"
                    "http://a/2\n"
                    "#EXTINF:-1,CCTV-3\n"},
                   {},
                   {},
                   {"CCTV-2\r\nhttp://a/2\r\n", "", ""}},
        ImportCase{"BlankLinesCommentsAndDirectives",
                   {channelsWithComments},
                   {},
                   {},
                   channelsWithCommentsWritten},
        ImportCase{"CrLfInput",
                   {lineEndings(channelsWithComments, "\r\n")},
                   {},
                   {},
                   channelsWithCommentsWritten},
        ImportCase{"CrInput",
                   {lineEndings(channelsWithComments, "\r")},
                   {},
                   {},
                   channelsWithCommentsWritten},
        ImportCase{"Gb18030Input",
                   {gb("#EXTM3U\n#EXTINF:-1 group-title=\"央视\",CCTV-1 综合\nhttp://a/1\n")},
                   {},
                   {},
                   {gb("CCTV-1 综合\r\nhttp://a/1\r\n"), "", ""}},
        ImportCase{"Utf16LittleEndianWithByteOrderMark",
                   {utf16(notepadM3u, false)},
                   {},
                   {},
                   notepadM3uWritten,
                   "UTF-16 LE with BOM, 2 entries"},
        ImportCase{"Utf16BigEndianWithByteOrderMark",
                   {utf16(notepadM3u, true)},
                   {},
                   {},
                   notepadM3uWritten,
                   "UTF-16 BE with BOM, 2 entries"},
        ImportCase{"Gb18030InputWrittenAsUtf8",
                   {gb("#EXTM3U\n#EXTINF:-1 group-title=\"央视\",CCTV-1 综合\nhttp://a/1\n")},
                   {"--utf8"},
                   {},
                   {"CCTV-1 综合\r\nhttp://a/1\r\n", "", ""}},
        ImportCase{"NamesFromTitleTvgNameOrAddress",
                   {"#EXTM3U\n"
                    "#EXTINF:-1 tvg-name=\"CCTV-4\",\n"
                    "http://a/4\n"
                    "http://a/bare\n"
                    "#EXTINF:-1 group-title=\"央视\"\n"
                    "http://a/5\n"
                    "#EXTINF:-1 tvg-name=\"CCTV-6\" group-title=\"央视\"\n"
                    "#EXTGRP:香港\n"
                    "http://a/6\n"
                    "#EXTINF:-1,Pearl\n"
                    "#EXTGRP:香港\n"
                    "http://a/7\n"},
                   {},
                   {},
                   {"CCTV-4\r\nhttp://a/4\r\nhttp://a/5\r\nhttp://a/5\r\nCCTV-6\r\nhttp://a/6\r\n",
                    "http://a/bare\r\nhttp://a/bare\r\n", "Pearl\r\nhttp://a/7\r\n"}},
        ImportCase{"ARepeatedChannelGetsBackups",
                   {repeatedM3u, repeatedNextFile},
                   {},
                   {},
                   {"CCTV-1\r\nhttp://a/1#http://a/2|User-Agent=UA2\r\nCCTV-2\r\nhttp://b/1\r\n"
                    "CCTV-2\r\nhttp://b/2\r\nCCTV-1\r\nhttp://a/3\r\nCCTV-1\r\nhttp://a/4\r\n",
                    "", ""}},
        ImportCase{
            "SplitKeepsARepeatedChannelApart",
            {repeatedM3u, repeatedNextFile},
            {"--split"},
            {},
            {"CCTV-1\r\nhttp://a/1\r\nCCTV-1\r\nhttp://a/2|User-Agent=UA2\r\nCCTV-2\r\nhttp://"
             "b/1\r\nCCTV-2\r\nhttp://b/2\r\nCCTV-1\r\nhttp://a/3\r\nCCTV-1\r\nhttp://a/4\r\n",
             "", ""}},
        ImportCase{"FirstKeepsOneAddressOfARepeatedChannel",
                   {repeatedM3u, repeatedNextFile},
                   {"--first"},
                   {},
                   {"CCTV-1\r\nhttp://a/1\r\nCCTV-2\r\nhttp://b/1\r\nCCTV-2\r\nhttp://b/2\r\n"
                    "CCTV-1\r\nhttp://a/3\r\nCCTV-1\r\nhttp://a/4\r\n",
                    "", ""}},
        ImportCase{"ADirectiveWhereTheTitleGoesIsReadAsOne",
                   {"#EXTM3U\n"
                    "#EXTINF:-1 ,#EXTVLCOPT:http-user-agent=" +
                    browser +
                    "\n"
                    "http://a/1.m3u8\n"
                    "#EXTINF:-1 ,#EXTVLCOPT:http-user-agent=" +
                    browser +
                    "\n"
                    "http://b/2.m3u8\n"
                    "#EXTINF:-1 tvg-name=\"CCTV-1\",#EXTVLCOPT:http-referrer=http://r/\n"
                    "http://c/3\n"},
                   {},
                   {},
                   {"CCTV-1\r\nhttp://c/3|Referer=http://r/\r\n",
                    "http://a/1.m3u8\r\nhttp://a/1.m3u8|User-Agent=" + browserEncoded +
                        "\r\nhttp://b/2.m3u8\r\nhttp://b/2.m3u8|User-Agent=" + browserEncoded +
                        "\r\n",
                    ""}},
        ImportCase{"NamesAndAddressesTrimmedAndControlBytesBlanked",
                   {"#EXTINF:-1 ,  \tName  with blanks \t\n"
                    "\t http://a/1 \n"
                    "#EXTINF:-1,A\x1A"
                    "B\x01"
                    "C\x7F\n"
                    "http://a/2\n"},
                   {},
                   {},
                   {"", "Name  with blanks\r\nhttp://a/1\r\nA B C\r\nhttp://a/2\r\n", ""}}),
    caseName);

// Backups joined by '#' only where a scheme the player knows follows; labels after '$'.
const std::string joinedTxt = "央视,#genre#\n"
                              "CCTV-1,http://a/1$源1#http://a/2$源2#rtmp://a/3\n"
                              "CCTV-2,http://b/#part#udp://@239.0.0.1:1234\n"
                              "CCTV-3,#http://c/#/live#x=1#https://c/2\n"
                              "CCTV-4,file://h/x#http://d/1#http://a/1#http://d/2\n"
                              "CCTV-5,file://h/x#file://h/y\n";

// One line per source, as popular TXT lists give them; "#@" joins backups in one of them.
const std::string repeatedTxt = "卫视频道,#genre#\n"
                                "深圳卫视,http://a/sz1.m3u8\n"
                                "深圳卫视,http://b/11681-1.m3u8#@http://live.c/sz3.m3u8\n"
                                "深圳卫视 ,http://a/sz1.m3u8\n"
                                "湖南卫视,http://a/hn\n"
                                "深圳卫视,http://d/sz4\n"
                                "地方频道,#genre#\n"
                                "深圳卫视,http://e/sz5\n";

// A "name,#genre#" line sets the group for the lines after it, up to the next such line. Each of
// the three groups belongs to a different list, 央视 to 0, 港澳台 to 2 and 电影 to 1, so the rows with
// --region and --map can show exactly which channels an option moves.
const std::string groupedTxt = "央视,#genre#\n"
                               "CCTV-1,http://a/1\n"
                               "港澳台,#genre#\n"
                               "凤凰中文,http://h/1\n"
                               "电影,#genre#\n"
                               "HBO,http://f/1\n";

INSTANTIATE_TEST_SUITE_P(
    Txt, ImportTable,
    testing::Values(
        ImportCase{"Groups",
                   {groupedTxt},
                   {},
                   {},
                   {"CCTV-1\r\nhttp://a/1\r\n", "HBO\r\nhttp://f/1\r\n",
                    gb("凤凰中文\r\nhttp://h/1\r\n")}},
        ImportCase{"Gb18030WithCrLf",
                   {gb("央视,#genre#\r\nCCTV-1 综合,http://a/1\r\n")},
                   {},
                   {},
                   {gb("CCTV-1 综合\r\nhttp://a/1\r\n"), "", ""}},
        ImportCase{"ByteOrderMarkIsNotPartOfTheFirstGroup",
                   {"\xEF\xBB\xBF体育,#genre#\nESPN,http://s/1\n"},
                   {"--map", "体育=2"},
                   {},
                   {"", "", "ESPN\r\nhttp://s/1\r\n"}},
        ImportCase{"BackupAddressesStayOneLine",
                   {joinedTxt},
                   {},
                   {},
                   {"CCTV-1\r\nhttp://a/1#http://a/2#rtmp://a/3\r\n"
                    "CCTV-2\r\nhttp://b/#part#udp://@239.0.0.1:1234\r\n"
                    "CCTV-3\r\nhttp://c/#/live#x=1#https://c/2\r\n"
                    "CCTV-4\r\nhttp://d/1#http://d/2\r\n",
                    "", ""},
                   "0.dat 国内: 4 channels, GB18030; skipped 3 refused addresses (file URL with "
                   "a host: 3), 1 duplicate"},
        ImportCase{
            "SplitMakesEachAddressANumberedChannel",
            {joinedTxt},
            {"--split"},
            {},
            {"CCTV-1\r\nhttp://a/1\r\nCCTV-1 (2)\r\nhttp://a/2\r\nCCTV-1 (3)\r\nrtmp://a/3\r\n"
             "CCTV-2\r\nhttp://b/#part\r\nCCTV-2 (2)\r\nudp://@239.0.0.1:1234\r\n"
             "CCTV-3\r\nhttp://c/#/live#x=1\r\nCCTV-3 (2)\r\nhttps://c/2\r\n"
             "CCTV-4\r\nhttp://d/1\r\nCCTV-4 (2)\r\nhttp://d/2\r\n",
             "", ""}},
        ImportCase{"ConsecutiveLinesOfAChannelInAGroupBecomeOne",
                   {repeatedTxt},
                   {},
                   {},
                   {gb("深圳卫视\r\nhttp://a/sz1.m3u8#http://b/11681-1.m3u8#http://live.c/"
                       "sz3.m3u8\r\n湖南卫视\r\nhttp://a/hn\r\n深圳卫视\r\nhttp://d/sz4\r\n"
                       "深圳卫视\r\nhttp://e/sz5\r\n"),
                    "", ""},
                   "skipped 1 duplicate"},
        ImportCase{"SplitKeepsConsecutiveLinesApart",
                   {repeatedTxt},
                   {"--split"},
                   {},
                   {gb("深圳卫视\r\nhttp://a/sz1.m3u8\r\n深圳卫视\r\nhttp://b/11681-1.m3u8\r\n"
                       "深圳卫视 (2)\r\nhttp://live.c/sz3.m3u8\r\n湖南卫视\r\nhttp://a/hn\r\n"
                       "深圳卫视\r\nhttp://d/sz4\r\n深圳卫视\r\nhttp://e/sz5\r\n"),
                    "", ""}},
        ImportCase{"FirstKeepsTheFirstUsableAddress",
                   {"央视,#genre#\nCCTV-1,av://lavfi:testsrc#http://a/2#http://a/3\n"},
                   {"--first"},
                   {},
                   {"CCTV-1\r\nhttp://a/2\r\n", "", ""}},
        ImportCase{"FullWidthCommasSeparateAsCommasDo",
                   {"央视频道，#genre#\n"
                    "CCTV-1，rtp://239.3.1.129:8008\n"
                    "CCTV-2,http://a/2\n"
                    "综艺，娱乐，http://t/2\n"},
                   {},
                   {},
                   {gb("CCTV-1\r\nrtp://239.3.1.129:8008\r\nCCTV-2\r\nhttp://a/2\r\n"
                       "综艺，娱乐\r\nhttp://t/2\r\n"),
                    "", ""}},
        ImportCase{"NameContainingAComma",
                   {"TVB,翡翠台,http://t/1\n综艺, 娱乐 , http://t/2\n"},
                   {},
                   {},
                   {"", gb("综艺, 娱乐\r\nhttp://t/2\r\n"), gb("TVB,翡翠台\r\nhttp://t/1\r\n")}}),
    caseName);

// Over half of the longest address line the player reads.
const std::string bigCookie(40 * 1024, 'c');

// Repeats a whole string, which the std::string constructor with a count can't do: that one
// repeats a single char, and 台 is three.
std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// Names of a mebibyte, cut at the last whole character within 1 KiB (台 takes three bytes).
const std::string hugeM3uName = "央视" + repeated("台", 1 << 18);
// One byte for each character, so this name is cut at exactly 1024 bytes, while the one above has
// to stop short of the limit. Together they test the cut on and between character boundaries.
const std::string hugeTxtName(1 << 20, 'x');

// The limit counts UTF-8 bytes, not those of the GB18030 output. 央视 takes 6 bytes and 339 times 台
// takes 1017, which makes 1023; one more 台 would reach 1026, over 1024. The summary counts the cut
// names over both files, hence 2. The second input has no #EXTINF line and is read as TXT, so both
// formats are covered.
INSTANTIATE_TEST_SUITE_P(Names, ImportTable,
                         testing::Values(ImportCase{
                             "AMebibyteNameIsCutWithAWarning",
                             {"#EXTINF:-1," + hugeM3uName + "\nhttp://a/1\n",
                              hugeTxtName + ",http://b/1\n"},
                             {},
                             {},
                             {gb("央视" + repeated("台", 339) + "\r\nhttp://a/1\r\n"),
                              std::string(1024, 'x') + "\r\nhttp://b/1\r\n", ""},
                             "Warning: 2 names were longer than 1024 bytes; cut there"}),
                         caseName);

INSTANTIATE_TEST_SUITE_P(
    Addresses, ImportTable,
    testing::Values(
        ImportCase{
            "RefusedByTheAddressPolicyFromTheFormAlone",
            {"#EXTM3U\n"
             "#EXTINF:-1,A\nav://lavfi:testsrc\n"
             "#EXTINF:-1,B\n/proc/self/fd/0\n"
             "#EXTINF:-1,C\nfile://host/x.ts\n"
             "#EXTINF:-1,D\nrelative/x.ts\n"
             "#EXTINF:-1,E\ntestcard://nonesuch\n"
             "#EXTINF:-1,F\nedl://x\n"
             "#EXTINF:-1,G\n/srv/nowhere/g.ts\n"
             "#EXTINF:-1,H\nfile:///srv/nowhere/h.ts\n"
             "#EXTINF:-1,I\ntestcard://bars\n"},
            {},
            {},
            {"",
             "G\r\n/srv/nowhere/g.ts\r\nH\r\nfile:///srv/nowhere/h.ts\r\nI\r\ntestcard://bars\r\n",
             ""}},
        ImportCase{"DuplicatesWithinAListAreDropped",
                   {"#EXTM3U\n"
                    "#EXTINF:-1 group-title=\"央视\",CCTV-1\nhttp://a/1\n"
                    "#EXTINF:-1 group-title=\"央视\",CCTV-1 HD\n  http://a/1 \n"
                    "#EXTINF:-1 group-title=\"香港\",Elsewhere\nhttp://a/1\n",
                    "CCTV-1 again,http://a/1\n"},
                   {},
                   {},
                   {"CCTV-1\r\nhttp://a/1\r\n", "", "Elsewhere\r\nhttp://a/1\r\n"}},
        ImportCase{"NoLineLongerThanThePlayerReads",
                   {"#EXTINF:-1,A\n#EXTHTTP:{\"Cookie\":\"" + bigCookie +
                    "\"}\nhttp://a/1\n"
                    "#EXTINF:-1,A\n#EXTHTTP:{\"Cookie\":\"" +
                    bigCookie +
                    "\"}\nhttp://a/2\n"
                    "#EXTINF:-1,B\n#EXTHTTP:{\"Cookie\":\"" +
                    bigCookie + bigCookie + "\"}\nhttp://b/1\n"},
                   {},
                   {},
                   {"",
                    "A\r\nhttp://a/1|Cookie=" + bigCookie +
                        "\r\nA (2)\r\nhttp://a/2|Cookie=" + bigCookie + "\r\n",
                    ""},
                   "skipped 1 refused address (request headers too long: 1)"},
        ImportCase{"LabelsAreCut",
                   {"#EXTINF:-1,A\nhttp://a/1.m3u8$线路1\n"
                    "#EXTINF:-1,B\nhttp://a/2$HD|User-Agent=u\n"
                    "#EXTINF:-1,C\nhttp://a/3?token=ab$cd\n"},
                   {},
                   {},
                   {"",
                    "A\r\nhttp://a/1.m3u8\r\nB\r\nhttp://a/2|User-Agent=u\r\nC\r\nhttp://a/"
                    "3?token=ab$cd\r\n",
                    ""}}),
    caseName);

// Request headers in every form a list writes them, written back as the address's '|' suffix.
INSTANTIATE_TEST_SUITE_P(
    Headers, ImportTable,
    testing::Values(
        ImportCase{
            "SuffixKeptAndNormalised",
            {"#EXTINF:-1,A\nhttp://a/1|User-Agent=VLC&Referer=http://x\n"
             "#EXTINF:-1,B\nhttp://a/2|user-agent=VLC/3.0 (Linux)&referrer=http://x/?a=1&b=2\n"
             "#EXTINF:-1,C\nhttp://a/3|Cookie=k%3Dv%3B%20s=1\n"
             "#EXTINF:-1,D\nhttp://a/x|y\n"},
            {},
            {},
            {"",
             "A\r\nhttp://a/1|User-Agent=VLC&Referer=http://x\r\n"
             "B\r\nhttp://a/2|User-Agent=VLC/3.0%20(Linux)&Referer=http://x/?a=1%26b=2\r\n"
             "C\r\nhttp://a/3|Cookie=k=v;%20s=1\r\n"
             "D\r\nhttp://a/x|y\r\n",
             ""}},
        ImportCase{
            "LinesAndAttributesBelongToTheirEntry",
            {"#EXTM3U\n"
             "#EXTINF:-1 http-user-agent=\"Attr/1.0\" http-referrer=\"http://attr/\",A\n"
             "http://a/1\n"
             "#EXTINF:-1,B\n"
             "#EXTVLCOPT:http-user-agent=\"Vlc/2.0 (X11)\"\n"
             "#EXTVLCOPT:http-referer=http://vlc/\n"
             "#EXTVLCOPT:network-caching=1000\n"
             "http://a/2\n"
             "#EXTINF:-1,C\n"
             "http://a/3\n"
             "#EXTVLCOPT:http-referrer=http://before/\n"
             "#EXTINF:-1,D\n"
             "#EXTHTTP:{\"User-Agent\":\"Json/3.0\",\"Cookie\":\"k=v\",\"Origin\":\"http://o/\","
             "\"X-Other\":\"x\"}\n"
             "http://a/4\n"
             "#EXTINF:-1 http-user-agent=\"\" http-referrer=\"\",E\n"
             "http://a/5\n"
             "#EXTINF:-1,F\n"
             "#EXTVLCOPT:http-user-agent=Lost\n"
             "#EXTINF:-1,G\n"
             "http://a/6\n"},
            {},
            {},
            {"",
             "A\r\nhttp://a/1|User-Agent=Attr/1.0&Referer=http://attr/\r\n"
             "B\r\nhttp://a/2|User-Agent=Vlc/2.0%20(X11)&Referer=http://vlc/\r\n"
             "C\r\nhttp://a/3\r\n"
             "D\r\nhttp://a/4|Referer=http://before/&User-Agent=Json/3.0&Cookie=k=v&"
             "Origin=http://o/\r\n"
             "E\r\nhttp://a/5\r\n"
             "G\r\nhttp://a/6\r\n",
             ""}},
        ImportCase{"TheNearerToTheAddressWins",
                   {"#EXTINF:-1 http-user-agent=\"Attr\" http-referrer=\"http://attr/\",A\n"
                    "#EXTVLCOPT:http-user-agent=Vlc\n"
                    "#EXTHTTP:{\"User-Agent\":\"Json\",\"Cookie\":\"c=json\"}\n"
                    "http://a/1|Cookie=c=suffix#http://b/1$线路2|Referer=http://suffix/\n"
                    "#EXTINF:-1,B\n"
                    "#EXTHTTP:{\"User-Agent\":\"Json\"}\n"
                    "#EXTVLCOPT:http-user-agent=Vlc\n"
                    "http://a/2\n"},
                   {},
                   {},
                   {"",
                    "A\r\nhttp://a/1|User-Agent=Json&Referer=http://attr/&Cookie=c=suffix"
                    "#http://b/1|User-Agent=Json&Referer=http://suffix/&Cookie=c=json\r\n"
                    "B\r\nhttp://a/2|User-Agent=Vlc\r\n",
                    ""}},
        ImportCase{"ControlBytesInValuesAreLeftOut",
                   {"#EXTINF:-1 http-user-agent=\"Attr\",A\n"
                    "#EXTHTTP:{\"User-Agent\":\"x\\r\\nHost: evil\",\"Referer\":\"http://ok/\"}\n"
                    "http://a/1|Cookie=a%0D%0AX: y\n"
                    "#EXTINF:-1 http-referrer=\"http://r/\tx\",B\n"
                    "#EXTVLCOPT:http-user-agent=a\x01z\n"
                    "http://a/2|User-Agent=ok\n"},
                   {},
                   {},
                   {"",
                    "A\r\nhttp://a/1|User-Agent=Attr&Referer=http://ok/\r\n"
                    "B\r\nhttp://a/2|User-Agent=ok\r\n",
                    ""},
                   "Warning: 4 request header values held control characters; left out"}),
    caseName);

// The group 体育 stands for no region, so its two channels are placed by their names, one in list 0
// and one in list 1. The last two have no group: both names contain 卫视, which leads to list 0 for
// 浙江卫视, but 凤凰卫视资讯台 must go to list 2. With --map 体育=2 only the first two move, as the others
// aren't in that group.
const std::string sports = "#EXTM3U\n"
                           "#EXTINF:-1 group-title=\"体育\",CCTV-5 体育\nhttp://s/1\n"
                           "#EXTINF:-1 group-title=\"体育\",ESPN\nhttp://s/2\n"
                           "#EXTINF:-1,凤凰卫视资讯台\nhttp://s/3\n"
                           "#EXTINF:-1,浙江卫视\nhttp://s/4\n";

// As iptv-org's per-country lists write them: each entry's hints contradict the ones after it.
const std::string chinaList = "#EXTM3U\n"
                              "#EXTINF:-1 tvg-id=\"CTiTV.tw@SD\" tvg-country=\"CN\",CTi News\n"
                              "http://a/1\n"
                              "#EXTINF:-1 tvg-id=\"Unknown.xx\" tvg-country=\"HK;CN\" "
                              "group-title=\"China\",Now News\n"
                              "http://a/2\n"
                              "#EXTINF:-1 group-title=\"Taiwan\",TTV\n"
                              "http://a/3\n"
                              "#EXTINF:-1 group-title=\"News\",Shenzhen International\n"
                              "http://a/4\n"
                              "#EXTINF:-1 tvg-id=\"HunanTV.cn@SD\" group-title=\"News\",Hunan TV\n"
                              "http://a/5\n";
// No hint in its name: the words, else 国外.
const std::string otherList = "#EXTINF:-1 group-title=\"China\",CGTN Documentary\nhttp://b/1\n"
                              "#EXTINF:-1,湖南卫视\nhttp://b/2\n"
                              "#EXTINF:-1,Arirang\nhttp://b/3\n"
                              "#EXTINF:-1 tvg-id=\"TDM.mo\",澳视澳门\nhttp://b/4\n";
const std::vector<std::string> countryListNames = {"cn.m3u", "list.m3u"};

INSTANTIATE_TEST_SUITE_P(
    Regions, ImportTable,
    testing::Values(
        ImportCase{"TheNearestHintDecides",
                   {chinaList, otherList},
                   {},
                   {},
                   {gb("Shenzhen International\r\nhttp://a/4\r\nHunan TV\r\nhttp://a/5\r\n"
                       "CGTN Documentary\r\nhttp://b/1\r\n湖南卫视\r\nhttp://b/2\r\n"),
                    "Arirang\r\nhttp://b/3\r\n",
                    gb("CTi News\r\nhttp://a/1\r\nNow News\r\nhttp://a/2\r\nTTV\r\nhttp://a/3\r\n"
                       "澳视澳门\r\nhttp://b/4\r\n")},
                   "  国内: 4 new channels: 1 by tvg-id, 1 by group, 1 by file name, 1 by words\n"
                   "  国外: 1 new channel: 1 no hint\n"
                   "  港台: 4 new channels: 2 by tvg-id, 1 by tvg-country, 1 by group\n",
                   countryListNames},
        ImportCase{"MapOutranksTheEntrysHints",
                   {chinaList, otherList},
                   {"--map", "News=1"},
                   {},
                   {gb("CGTN Documentary\r\nhttp://b/1\r\n湖南卫视\r\nhttp://b/2\r\n"),
                    "Shenzhen International\r\nhttp://a/4\r\nHunan TV\r\nhttp://a/5\r\n"
                    "Arirang\r\nhttp://b/3\r\n",
                    gb("CTi News\r\nhttp://a/1\r\nNow News\r\nhttp://a/2\r\nTTV\r\nhttp://a/3\r\n"
                       "澳视澳门\r\nhttp://b/4\r\n")},
                   "  国外: 3 new channels: 2 by --map, 1 no hint\n",
                   countryListNames},
        ImportCase{"RegionOutranksEveryHint",
                   {chinaList},
                   {"--region", "1"},
                   {},
                   {"",
                    "CTi News\r\nhttp://a/1\r\nNow News\r\nhttp://a/2\r\nTTV\r\nhttp://a/3\r\n"
                    "Shenzhen International\r\nhttp://a/4\r\nHunan TV\r\nhttp://a/5\r\n",
                    ""},
                   "  国外: 5 new channels: 5 by --region\n",
                   countryListNames},
        ImportCase{"GroupsOutsideTheTableGoByChannelNames",
                   {sports},
                   {},
                   {},
                   {gb("CCTV-5 体育\r\nhttp://s/1\r\n浙江卫视\r\nhttp://s/4\r\n"),
                    "ESPN\r\nhttp://s/2\r\n", gb("凤凰卫视资讯台\r\nhttp://s/3\r\n")}},
        ImportCase{"RegionPutsEverythingInOneList",
                   {groupedTxt},
                   {"--region", "2"},
                   {},
                   {"", "",
                    gb("CCTV-1\r\nhttp://a/1\r\n凤凰中文\r\nhttp://h/1\r\nHBO\r\nhttp://f/1\r\n")}},
        ImportCase{"MapOverridesTheTableForOneGroup",
                   {groupedTxt},
                   {"--map", "电影=0", "--map=央视=1"},
                   {},
                   {"HBO\r\nhttp://f/1\r\n", "CCTV-1\r\nhttp://a/1\r\n",
                    gb("凤凰中文\r\nhttp://h/1\r\n")}},
        ImportCase{
            "MapPlacesAGroupThatWentByChannelNames",
            {sports},
            {"--map", "体育=2"},
            {},
            {gb("浙江卫视\r\nhttp://s/4\r\n"), "",
             gb("CCTV-5 "
                "体育\r\nhttp://s/1\r\nESPN\r\nhttp://s/2\r\n凤凰卫视资讯台\r\nhttp://s/3\r\n")}}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    ExistingLists, ImportTable,
    testing::Values(
        ImportCase{
            "AppendKeepsEntriesFirstAndAddsNoDuplicates",
            {"#EXTM3U\n"
             "#EXTINF:-1 group-title=\"央视\",CCTV-1\nhttp://old/1\n"
             "#EXTINF:-1 group-title=\"央视\",CCTV-2\nhttp://a/2\n"
             "#EXTINF:-1 group-title=\"香港\",HK\nhttp://h/1\n"},
            {"--append"},
            {gb(" 老台 \r\n http://old/1\r\n\r\n孤名\r\n"), "Old\nhttp://old/2\n", std::nullopt},
            {gb(" 老台 \r\n http://old/1\r\nCCTV-2\r\nhttp://a/2\r\n"), "Old\nhttp://old/2\n",
             "HK\r\nhttp://h/1\r\n"}},
        ImportCase{
            "AppendKnowsTheBackupsOfKeptLines",
            {"#EXTINF:-1,A\nhttp://old/2\n#EXTINF:-1,B\nhttp://new/1#http://old/1\n"},
            {"--append"},
            {std::nullopt, "Old\r\nhttp://old/1#http://old/2|User-Agent=x\r\n", std::nullopt},
            {"", "Old\r\nhttp://old/1#http://old/2|User-Agent=x\r\nB\r\nhttp://new/1\r\n", ""}},
        ImportCase{"AppendToAUtf8ListWritesGb18030",
                   {"#EXTINF:-1,BBC\nhttp://b/1\n"},
                   {"--append"},
                   {std::nullopt, "Ünïcode 台\nhttp://old/u\n", std::nullopt},
                   {"", gb("Ünïcode 台\r\nhttp://old/u\r\nBBC\r\nhttp://b/1\r\n"), ""}},
        ImportCase{
            "ReplaceWritesAllThreeLists",
            {"#EXTINF:-1,CCTV-1\nhttp://a/1\n"},
            {"--replace"},
            {"Old\r\nhttp://old/0\r\n", "Old\r\nhttp://old/1\r\n", "Old\r\nhttp://old/2\r\n"},
            {"CCTV-1\r\nhttp://a/1\r\n", "", ""}},
        ImportCase{"Gb18030ThatWouldReadAsUtf8IsWrittenInUtf8",
                   {"#EXTINF:-1,专业\nhttp://a/1\n"},
                   {},
                   {},
                   {"", "专业\r\nhttp://a/1\r\n", ""}}),
    caseName);

} // namespace
} // namespace zentavi::import
