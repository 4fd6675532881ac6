#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlaylistFormat.h"
#include "RegionTable.h"
#include "TxtParser.h"

namespace zentavi::import {
namespace {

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

TEST(PlaylistReading, JoinedAddressesSplitWhereASchemeFollowsTheHash) {
    using Parts = std::vector<std::string>;
    const struct {
        std::string joined;
        Parts parts;
    } cases[] = {
        {"http://a/1", {"http://a/1"}},
        {"http://a/1#http://a/2#rtmp://b/3", {"http://a/1", "http://a/2", "rtmp://b/3"}},
        {"http://a/1#rtsp://b#udp://@239.0.0.1:1234",
         {"http://a/1", "rtsp://b", "udp://@239.0.0.1:1234"}},
        {"http://a/#/live#x=1", {"http://a/#/live#x=1"}}, // fragments stay
        {"http://a/#u=http://b", {"http://a/#u=http://b"}},
        {"http://a/#frag#https://b", {"http://a/#frag", "https://b"}},
        {"#http://a", {"", "http://a"}},
    };
    for (const auto &splitCase : cases) {
        SCOPED_TRACE(splitCase.joined);
        EXPECT_EQ(splitJoinedAddresses(splitCase.joined), splitCase.parts);
    }
}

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

} // namespace
} // namespace zentavi::import
