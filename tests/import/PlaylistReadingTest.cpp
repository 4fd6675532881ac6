/*
 * Feeds sample playlist text to the import helpers and checks what they read out of it: the format
 * of a whole list, the request headers in its directive lines, and the region that a name, an
 * attribute, a group title or a file name points to. Each test is a table of inputs with expected
 * results, walked by a loop that puts the input into the failure trace. No state passes from one
 * row or test to the next, so rows can be added or moved freely.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HeaderDirectives.h"
#include "PlaylistFormat.h"
#include "RegionHints.h"
#include "RegionTable.h"

namespace zentavi {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RequestHeader, outside the unnamed one below. The value goes through PrintToString, which quotes
// and escapes it, so line breaks and NUL bytes show up in a failure message.
void PrintTo(const RequestHeader &header, std::ostream *out) {
    *out << header.name << ": " << testing::PrintToString(header.value);
}

namespace import {
namespace {

// The marker is expected to count in any case and after blank lines or comments, and a full-width
// comma to separate a name as an ASCII one does. Text with neither a marker nor a name followed by
// an address has to come out as Unknown, not as the nearest format.
TEST(PlaylistReading, FormatComesFromTheContent) {
    const struct {
        std::string text;
        PlaylistFormat format;
    } cases[] = {
        {"#EXTM3U\n", PlaylistFormat::M3u},
        {"\n  #extm3u x-tvg-url=\"a,http://b\"\n", PlaylistFormat::M3u},
        {"# comment\n#EXTINF:-1,A\nhttp://a\n", PlaylistFormat::M3u}, // no header
        {"央视,#genre#\n", PlaylistFormat::Txt},
        {"央视,#GENRE#\r\n", PlaylistFormat::Txt},
        {"\n# comment\nCCTV-1,http://a/1\n", PlaylistFormat::Txt},
        {"TVB,翡翠台, rtmp://a/1\n", PlaylistFormat::Txt},
        {"央视频道，#genre#\n", PlaylistFormat::Txt},
        {"CCTV-1，rtp://239.3.1.129:8008\n", PlaylistFormat::Txt},
        {"", PlaylistFormat::Unknown},
        {"http://a/1\nhttp://a/2\n", PlaylistFormat::Unknown}, // addresses without names
        {"name,value\nplain text, no address\n", PlaylistFormat::Unknown},
        {"<html><body>Not found</body></html>\n", PlaylistFormat::Unknown},
        {"[playlist]\nFile1=http://a/1\n", PlaylistFormat::Unknown},
    };
    for (const auto &formatCase : cases) {
        SCOPED_TRACE(formatCase.text);
        EXPECT_EQ(detectPlaylistFormat(formatCase.text), formatCase.format);
    }
}

// Names match in any case but come out in one spelling: both http-referrer and http-referer become
// Referer. Options and fields that are not known headers are dropped without an error.
TEST(PlaylistReading, HeaderLinesGiveOnlyTheHeadersThePlayerSends) {
    using Headers = std::vector<RequestHeader>;
    const struct {
        std::string option; // after "#EXTVLCOPT:"
        Headers headers;
    } options[] = {
        {"http-user-agent=Mozilla/5.0 (X11)", {{"User-Agent", "Mozilla/5.0 (X11)"}}},
        {" HTTP-User-Agent = \"Dalvik/2.1.0 (Linux; U)\" ",
         {{"User-Agent", "Dalvik/2.1.0 (Linux; U)"}}},
        {"http-referrer=http://p/?a=1&b=2", {{"Referer", "http://p/?a=1&b=2"}}},
        {"http-referer=http://p/", {{"Referer", "http://p/"}}},
        {"http-origin=http://o", {}}, // not an option VLC has
        {"network-caching=1000", {}},
        {"http-user-agent", {}},
    };
    for (const auto &optionCase : options) {
        SCOPED_TRACE(optionCase.option);
        const auto header = vlcOptionHeader(optionCase.option);
        // The function gives at most one header; as a list of none or one it can be compared with
        // the expected list in a single check.
        EXPECT_EQ(header ? Headers{*header} : Headers{}, optionCase.headers);
    }

    const struct {
        std::string json; // after "#EXTHTTP:"
        Headers headers;
    } objects[] = {
        {R"({"User-Agent":"a b","referer":"http://r/","Cookie":"k=v; x=y","Origin":"http://o"})",
         {{"User-Agent", "a b"},
          {"Referer", "http://r/"},
          {"Cookie", "k=v; x=y"},
          {"Origin", "http://o"}}},
        {R"( { "User-Agent" : "q\"\\\/\u00e9\ud83d\ude00" , "X-Forwarded-For" : "1.2.3.4" } )",
         {{"User-Agent", "q\"\\/é😀"}}},
        {R"({"Referrer":"http://r/","timeout":5,"keep":true})", {{"Referer", "http://r/"}}},
        {R"({"User-Agent":"a\r\nHost: evil\u0000"})",
         {{"User-Agent", std::string("a\r\nHost: evil\0", 14)}}}, // judged by the importer
        {"{}", {}},
        // broken or nested: the whole line says nothing
        {R"({"User-Agent":"a")", {}},
        {R"({"User-Agent":"a"} x)", {}},
        {R"({"User-Agent":"a","h":{"Cookie":"c"}})", {}},
        {R"({"User-Agent":"\ud83d"})", {}},
        {R"({"User-Agent":"\x41"})", {}},
        {R"(["User-Agent","a"])", {}},
        {"", {}},
    };
    for (const auto &objectCase : objects) {
        SCOPED_TRACE(objectCase.json);
        EXPECT_EQ(extHttpHeaders(objectCase.json), objectCase.headers);
    }
}

// Rows that hold words of two regions fix the order of the table: Hong Kong and Taiwan, then
// domestic, then foreign. So 凤凰卫视中文台 is not domestic despite 卫视, and CCTV-4 中文国际 is not foreign
// despite 国际. A name without a known word gives nullopt, not a default region.
TEST(PlaylistReading, TablePlacesNamesInRegions) {
    const struct {
        std::string text;
        std::optional<Region> region;
    } cases[] = {
        {"央视", Region::Domestic},
        {"CCTV-1 综合", Region::Domestic},
        {"cctv5+", Region::Domestic},
        {"卫视频道", Region::Domestic},
        {"地方台", Region::Domestic},
        {"黑龙江", Region::Domestic},
        {"港澳台", Region::HongKongTaiwan},
        {"香港", Region::HongKongTaiwan},
        {"台灣頻道", Region::HongKongTaiwan},
        {"凤凰卫视中文台", Region::HongKongTaiwan}, // before 卫视
        {"TVB Jade", Region::HongKongTaiwan},
        {"tvbs新闻", Region::HongKongTaiwan},
        {"澳门莲花", Region::HongKongTaiwan},
        {"国际频道", Region::Foreign},
        {"CCTV-4 中文国际", Region::Domestic}, // 国内 words before 国外 ones
        {"BBC World News", Region::Foreign},
        {"HBO", std::nullopt},
        {"体育", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &tableCase : cases) {
        SCOPED_TRACE(tableCase.text);
        EXPECT_EQ(regionFromTable(tableCase.text), tableCase.region);
    }
}

// Each row carries the function it tests, so four readers with one signature share the loop. The
// same text can mean different things to them: CN is a country in tvg-country but says nothing as
// a group title.
TEST(PlaylistReading, ListsSayWhereAChannelIsFrom) {
    using Hint = std::optional<Region> (*)(std::string_view);
    constexpr auto domestic = Region::Domestic, foreign = Region::Foreign,
                   hongKongTaiwan = Region::HongKongTaiwan;
    const struct {
        const char *what;
        Hint hint;
        // A tvg-id is judged by the code after its dot, without the part from @ on: TVBJade.hk@SD
        // gives hk. In tvg-country the first known code wins, so XX;TW gives Taiwan. A list is
        // judged by the last part of its path, not by host or query: us_pluto.m3u?x=cn.m3u is
        // foreign.
        std::string text;
        std::optional<Region> region;
    } cases[] = {
        {"tvg-id", regionFromTvgId, "HunanTV.cn", domestic},
        {"tvg-id", regionFromTvgId, "TVBJade.hk@SD", hongKongTaiwan},
        {"tvg-id", regionFromTvgId, "CTiTV.tw", hongKongTaiwan},
        {"tvg-id", regionFromTvgId, "TDM.mo", hongKongTaiwan},
        {"tvg-id", regionFromTvgId, "BBCNews.uk", foreign},
        {"tvg-id", regionFromTvgId, "ABNChina.us@HD", foreign},
        {"tvg-id", regionFromTvgId, "cctv1", std::nullopt},
        {"tvg-id", regionFromTvgId, "CCTV1.hd", std::nullopt}, // not a country
        {"tvg-id", regionFromTvgId, ".cn", std::nullopt},
        {"tvg-country", regionFromTvgCountry, "CN", domestic},
        {"tvg-country", regionFromTvgCountry, " hk ; CN", hongKongTaiwan},
        {"tvg-country", regionFromTvgCountry, "XX;TW", hongKongTaiwan},
        {"tvg-country", regionFromTvgCountry, "INT", foreign},
        {"tvg-country", regionFromTvgCountry, "China", domestic},
        {"tvg-country", regionFromTvgCountry, "", std::nullopt},
        {"group", regionFromGroupTitle, "China", domestic},
        {"group", regionFromGroupTitle, "hong kong", hongKongTaiwan},
        {"group", regionFromGroupTitle, "Taiwan", hongKongTaiwan},
        {"group", regionFromGroupTitle, "Macau", hongKongTaiwan},
        {"group", regionFromGroupTitle, "United States", foreign},
        {"group", regionFromGroupTitle, "News", std::nullopt},
        {"group", regionFromGroupTitle, "CN", std::nullopt}, // a name, not a code
        {"file", regionFromListName, "cn.m3u", domestic},
        {"file", regionFromListName, "/home/u/Downloads/hk.m3u8", hongKongTaiwan},
        {"file", regionFromListName, "https://iptv-org.github.io/iptv/countries/tw.m3u",
         hongKongTaiwan},
        {"file", regionFromListName, "https://example.org/streams/us_pluto.m3u?x=cn.m3u", foreign},
        {"file", regionFromListName, "https://cn.example.org/", std::nullopt},
        {"file", regionFromListName, "tv.m3u", std::nullopt}, // a name anyone gives a list
        {"file", regionFromListName, "iptv.txt", std::nullopt},
        {"file", regionFromListName, "-", std::nullopt},
    };
    for (const auto &hintCase : cases) {
        // The kind of hint is part of the trace because a text such as China appears under more
        // than one of them.
        SCOPED_TRACE(std::string(hintCase.what) + ": " + hintCase.text);
        EXPECT_EQ(hintCase.hint(hintCase.text), hintCase.region);
    }
}

} // namespace
} // namespace import
} // namespace zentavi
