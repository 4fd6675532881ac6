/*
 * Finds a region by plain substring search through three word lists, tried in a fixed order; the
 * first list with a hit decides, however many words of a later one the text also holds. "CCTV
 * World" is lowered to "cctv world" and is Domestic through "cctv", before "world" is tried.
 */
#include "RegionTable.h"

#include "AsciiCase.h"

#include <algorithm>
#include <string>

namespace zentavi::import {

namespace {

// Latin words in lower case; the text is lowered before it is searched.
constexpr std::string_view hongKongTaiwanWords[] = {
    "香港",      "台湾",     "臺灣",   "台灣",  "澳门",    "澳門",  "港澳",   "港台",
    "hong kong", "hongkong", "taiwan", "macau", "macao",   "tvb",   "翡翠台", "明珠台",
    "无线新闻",  "無綫",     "凤凰",   "鳳凰",  "phoenix", "viutv", "rthk",   "中天",
    "东森",      "東森",     "三立",   "民视",  "民視",    "公视",  "公視",   "纬来",
    "緯來",      "澳视",     "澳視",   "澳亚",  "澳亞",
};

// A Latin word added to these lists must be in lower case, or it can never match the lowered text.
constexpr std::string_view domesticWords[] = {
    "央视", "中央", "cctv", "cgtn",   "cetv", "卫视", "地方", "国内",   "内地", "大陆", "北京",
    "天津", "上海", "重庆", "河北",   "山西", "辽宁", "吉林", "黑龙江", "江苏", "浙江", "安徽",
    "福建", "江西", "山东", "河南",   "湖北", "湖南", "广东", "海南",   "四川", "贵州", "云南",
    "陕西", "甘肃", "青海", "内蒙古", "广西", "西藏", "宁夏", "新疆",   "兵团",
};

constexpr std::string_view foreignWords[] = {
    "国外", "海外", "国际", "境外", "外国",   "欧美",          "日韩",    "日本",  "韩国",
    "美国", "英国", "法国", "德国", "俄罗斯", "international", "foreign", "world",
};

// Word boundaries are not looked at: a word counts inside a longer one too. Whole UTF-8 words
// cannot match from the middle of a character.
template <std::size_t N> bool holdsAny(std::string_view text, const std::string_view (&words)[N]) {
    return std::ranges::any_of(
        words, [&](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

} // namespace

std::optional<Region> regionFromTable(std::string_view text) {
    const std::string lower = asciiLower(text);
    if (holdsAny(lower, hongKongTaiwanWords))
        return Region::HongKongTaiwan;
    if (holdsAny(lower, domesticWords))
        return Region::Domestic;
    if (holdsAny(lower, foreignWords))
        return Region::Foreign;
    return std::nullopt;
}

} // namespace zentavi::import
