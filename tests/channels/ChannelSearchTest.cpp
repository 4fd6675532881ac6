// Finding channels by typed text, on real channel names.

#include "ChannelSearch.h"
#include "HanTable.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using zentavi::ChannelEntries;
using zentavi::ChannelFinder;
using zentavi::ChannelSearchIndex;

ChannelEntries entriesOf(const std::vector<std::string> &names) {
    ChannelEntries entries;
    for (const std::string &name : names)
        entries.push_back(name);
    return entries;
}

// The names the query finds, best first.
std::vector<std::string> found(const std::vector<std::string> &names, const std::string &query) {
    const ChannelEntries entries = entriesOf(names);
    const ChannelSearchIndex index(entries);
    ChannelFinder finder(&index);
    std::vector<std::string> result;
    for (std::uint32_t row : finder.find(query))
        result.emplace_back(entries[row]);
    return result;
}

TEST(ChannelSearch, FindsNamesByFoldedTextAndPinyin) {
    const struct {
        const char *query;
        const char *name;
    } matches[] = {
        // Fragments, whatever the case, width, spaces and punctuation.
        {"cctv5", "CCTV-5 体育"},
        {"CCTV-5", "CCTV-5 体育"},
        {"ｃｃｔｖ５", "CCTV-5 体育"},
        {"cctv 5", "CCTV-5 体育"},
        {"体育", "CCTV-5 体育"},
        {"phoenix", "Phoenix InfoNews"},
        {"bbc_world", "BBC World News"},
        {"tvb", "TVB·翡翠台"},
        {"凤凰", "凤凰卫视·中文台"},
        // Traditional names typed in simplified characters, and the other way round; 綫 comes
        // through its semantic variant only.
        {"凤凰卫视", "鳳凰衛視"},
        {"无线新闻", "無綫新聞台"},
        {"鳳凰", "凤凰中文"},
        // Pinyin: initials, whole syllables, or a mix; traditional names too.
        {"hnws", "湖南卫视"},
        {"fenghuang", "凤凰中文"},
        {"fhzw", "凤凰中文"},
        {"fenghuangzw", "凤凰中文"},
        {"fhzhongwen", "凤凰中文"},
        {"fenghuan", "凤凰中文"}, // the last syllable is still being typed
        {"wxxw", "無綫新聞台"},
        {"zhzx", "中华资讯"}, // zh as an initial
        {"dzjj", "电子竞技"}, // 子 keeps its reading, whatever its variants
        // Any current reading of a polyphone; ü as v or u.
        {"chongqing", "重庆卫视"},
        {"zhongqing", "重庆卫视"},
        {"cqws", "重庆卫视"},
        {"lvse", "绿色频道"},
        {"luse", "绿色频道"},
        {"taiwan", "台湾电视"},
        // Latin and Chinese mixed.
        {"cctv5体育", "CCTV-5 体育"},
        {"hn卫视", "湖南卫视"},
        {"湖南ws", "湖南卫视"},
    };
    for (const auto &row : matches)
        EXPECT_EQ(found({row.name}, row.query), std::vector<std::string>{row.name})
            << row.query << " / " << row.name;

    const struct {
        const char *query;
        const char *name;
    } misses[] = {
        {"hnws", "湖北卫视"}, // only the first keys fit
        {"fenghuang", "风云音乐"},   {"fenghuang", "凤台"},
        {"yi", "台湾电视"},          // an archaic reading of 台
        {"cctv体育", "CCTV-5 体育"}, // 5 lies between
        {"cctv6", "CCTV-5 体育"},    {"hunanx", "湖南卫视"},
    };
    for (const auto &row : misses)
        EXPECT_TRUE(found({row.name}, row.query).empty()) << row.query << " / " << row.name;
}

TEST(ChannelSearch, RanksBetterMatchesFirstAndKeepsListOrderInTies) {
    const struct {
        const char *query;
        std::vector<std::string> names; // in list order
        std::vector<std::string> expected;
    } rows[] = {
        // Whole name, prefix, word start, inside, pinyin from the start, other pinyin.
        {"cctv",
         {"高清cctv", "xcctvx", "CCTV-5 体育", "CCTV", "央视 CCTV"},
         {"CCTV", "CCTV-5 体育", "高清cctv", "央视 CCTV", "xcctvx"}},
        {"ws", {"湖南卫视", "卫视高清", "WS"}, {"WS", "卫视高清", "湖南卫视"}},
        // A number typed whole comes before one inside a longer number, decoys first in the
        // list.
        {"cctv1",
         {"CCTV-13 新闻", "CCTV-10 科教", "CCTV-1 综合", "CCTV-11 戏曲"},
         {"CCTV-1 综合", "CCTV-13 新闻", "CCTV-10 科教", "CCTV-11 戏曲"}},
        {"hnws",
         {"湖北卫视", "河南卫视高清", "湖南卫视", "海南卫视"},
         {"河南卫视高清", "湖南卫视", "海南卫视"}},
        {"fenghuang",
         {"风云音乐", "凤台", "香港凤凰资讯", "凤凰中文"},
         {"凤凰中文", "香港凤凰资讯"}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(found(row.names, row.query), row.expected) << row.query;
}

TEST(ChannelSearch, NarrowsAndWidensAsTheTextChanges) {
    const ChannelEntries entries =
        entriesOf({"CCTV-13 新闻", "湖南卫视", "CCTV-1 综合", "湖北卫视", "凤凰中文"});
    const ChannelSearchIndex index(entries);
    ChannelFinder finder(&index);
    const struct {
        const char *typed;
        std::vector<std::uint32_t> rows;
    } steps[] = {
        {"h", {1, 3, 2, 4}}, // 综合 and 凤凰 have an h inside
        {"hn", {1}},         {"hnws", {1}},     {"h", {1, 3, 2, 4}}, // Backspace widens again
        {"c", {0, 2}},       {"cctv1", {2, 0}}, {"cctv", {0, 2}},    {"", {}},
    };
    for (const auto &step : steps)
        EXPECT_EQ(finder.find(step.typed), step.rows) << step.typed;
    EXPECT_TRUE(finder.showsAll());
}

TEST(ChannelSearch, TableComesFromUnihan) {
    // Readings from kMandarin and kTGHZ2013, none from kHanyuPinyin where kTGHZ2013 has them.
    const auto readings = [](char32_t c) {
        std::vector<std::string> spelt;
        const std::uint16_t set = zentavi::han::readingSet(c);
        for (std::size_t i = 0; i < zentavi::han::syllableCount(set); ++i)
            spelt.emplace_back(zentavi::han::syllable(set, i));
        std::sort(spelt.begin(), spelt.end());
        return spelt;
    };
    EXPECT_EQ(readings(U'重'), (std::vector<std::string>{"chong", "zhong"}));
    EXPECT_EQ(readings(U'台'), (std::vector<std::string>{"tai"}));
    EXPECT_EQ(readings(U'绿'), (std::vector<std::string>{"lu", "lv"}));
    EXPECT_EQ(zentavi::han::simplified(U'鳳'), U'凤');
    EXPECT_EQ(zentavi::han::simplified(U'綫'), U'线');
    EXPECT_EQ(zentavi::han::simplified(U'线'), U'线');
    EXPECT_EQ(zentavi::han::simplified(U'子'), U'子');
}

} // namespace
