// List names and guide names as public Chinese lists and guides write them (iptv-org's China
// list, fanmingming-style lists, the 51zmt/112114/autoEPG guides).
#include "GuideNames.h"

#include <gtest/gtest.h>

using namespace zentavi::guide;

namespace {

// The matcher holds a single list name and no id links, so a non-null result can only come from
// comparing the two names.
bool sameChannel(const char *listName, const char *guideName) {
    const GuideMatcher matcher({listName}, {});
    return matcher.rowsForName(guideName) != nullptr;
}

} // namespace

// Removing a decoration must never turn one channel into another. "4K" is dropped after 湖南卫视 but
// kept in CCTV-4K, which would otherwise become CCTV-4; likewise 综合 is ignored after CCTV1 but
// tells 苏州新闻综合 from 苏州新闻. The plus sign and all digits of the number count too.
TEST(GuideMatching, RealListNamesAgainstRealGuideNames) {
    const struct {
        const char *list;
        const char *guide;
        bool same;
    } cases[] = {
        // Decorations lists add.
        {"CCTV-1 (720p)", "CCTV1", true},
        {"CCTV-1 综合", "CCTV-1", true},
        {"CCTV1综合高清", "CCTV-1", true},
        {"CCTV-1 HD", "CCTV1综合", true},
        {"CCTV-6 电影 (咪咕时移)", "CCTV6", true},
        {"CCTV-5 体育", "CCTV5体育", true},
        {"CCTV5+体育赛事", "CCTV5+", true},
        {"CCTV-13 新闻", "CCTV13", true},
        {"湖南卫视高清", "湖南卫视", true},
        {"湖南衛視", "湖南卫视", true},
        {"【超清】湖南卫视", "湖南卫视", true},
        {"湖南卫视[1080p]", "湖南卫视", true},
        {"ＣＣＴＶ－１", "CCTV1", true},
        {"湖南卫视 4K", "湖南卫视", true},
        // Near misses: wrong is worse than nothing.
        {"CCTV-5", "CCTV5+", false},
        {"CCTV-5+", "CCTV-5", false},
        {"CCTV5+体育赛事", "CCTV5体育", false},
        {"CCTV-1", "CCTV-10", false},
        {"CCTV-1 综合", "CCTV-11", false},
        {"CCTV-4K", "CCTV-4", false},
        {"CCTV-4 中文国际 欧洲", "CCTV4", false},
        {"CETV-1", "CCTV1", false},
        {"湖南卫视", "湖南经视", false},
        {"湖南卫视", "湖南都市", false},
        {"四川卫视", "湖南卫视", false},
        {"苏州新闻综合", "苏州新闻", false},
        {"凤凰卫视中文台", "凤凰卫视资讯台", false},
        {"BTV北京卫视", "北京卫视", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sameChannel(c.list, c.guide), c.same) << c.list << " / " << c.guide;
}

// Results are row indexes into names, counted from 0, and a lookup without a match returns null,
// not an empty list.
TEST(GuideMatching, IdLinksComeFirstAndEveryRowOfANameMatches) {
    const std::vector<std::string> names = {"CCTV-1 (720p)", "湖南卫视", "CCTV1综合高清", "坏台"};
    // Links are keyed by the list name exactly as written, decoration included, and lead from a
    // guide's id to that row.
    const GuideMatcher matcher(names, {{"CCTV-1 (720p)", "CCTV1.cn"}, {"湖南卫视", "HunanTV.cn"}});
    ASSERT_NE(matcher.rowsForId("HunanTV.cn"), nullptr);
    EXPECT_EQ(*matcher.rowsForId("HunanTV.cn"), std::vector<std::uint32_t>{1});
    // Ids are compared with case, unlike the loosely matched names.
    EXPECT_EQ(matcher.rowsForId("hunantv.cn"), nullptr);
    ASSERT_NE(matcher.rowsForName("CCTV1"), nullptr);
    // Rows 0 and 2 both reduce to CCTV1, so both get the guide's programmes; row 0 having an id
    // link does not take it out of name matching.
    EXPECT_EQ(*matcher.rowsForName("CCTV1"), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(matcher.rowsForName(""), nullptr);
    // A name made only of decoration leaves nothing to compare, and must match no row.
    EXPECT_EQ(matcher.rowsForName("(720p)"), nullptr);
}
