/*
 * Checks the text and timing rules behind fetching programme guides: reading addresses from a
 * guide file or a playlist header, merging new addresses and name-to-id links into existing text,
 * parsing XMLTV times and choosing the delay before the next fetch. The functions are called
 * directly on literal strings and numbers, with the current time passed in, so no test needs a
 * network, a disk or a clock.
 */
#include "GuideSchedule.h"
#include "GuideSources.h"
#include "XmltvTime.h"

#include <gtest/gtest.h>

using namespace zentavi::guide;

// Besides http and https, an absolute local path counts as usable. The byte order mark must not
// hide the comment sign behind it, and CRLF endings and surrounding spaces must not become part of
// an address.
TEST(GuideFile, KeepsUsableAddressesInOrderWithoutRepeats) {
    const std::string text = "\xEF\xBB\xBF# guides\r\n"
                             "https://live.example.cn/e.xml.gz\r\n"
                             "\n"
                             "  http://epg.example.top/e1.xml  \n"
                             "ftp://nowhere/e.xml\n"
                             "relative/e.xml\n"
                             "/home/me/guide.xml\n"
                             "https://live.example.cn/e.xml.gz\n"
                             "https://has space/e.xml\n";
    EXPECT_EQ(readGuideAddresses(text),
              (std::vector<std::string>{"https://live.example.cn/e.xml.gz",
                                        "http://epg.example.top/e1.xml", "/home/me/guide.xml"}));
    // 40 distinct addresses exceed the limit, so the result is cut to kMaxGuides and not refused
    // as a whole.
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "http://g" + std::to_string(i) + ".example/e.xml\n";
    EXPECT_EQ(readGuideAddresses(many).size(), kMaxGuides);
}

// Addresses come out in header order, and b.example, named in both attributes, is kept once.
TEST(GuideFile, HeaderAddressesFromBothAttributesAndCommaLists) {
    EXPECT_EQ(headerGuideAddresses(
                  R"(#EXTM3U x-tvg-url="https://a.example/e.xml.gz, http://b.example/e.xml" )"
                  R"(catchup="append" url-tvg="http://b.example/e.xml,http://c.example/x.xml")"),
              (std::vector<std::string>{"https://a.example/e.xml.gz", "http://b.example/e.xml",
                                        "http://c.example/x.xml"}));
    // The attribute name has to match whole: a longer name that merely ends in x-tvg-url is
    // ignored.
    EXPECT_TRUE(headerGuideAddresses(R"(#EXTM3U my-x-tvg-url="http://a/e.xml")").empty());
    // A playlist header may not point the guide reader at a local file, although the user's own
    // guide file may.
    EXPECT_TRUE(headerGuideAddresses(R"(#EXTM3U x-tvg-url="file:///etc/passwd")").empty());
}

TEST(GuideFile, MergingKeepsWhatIsThereUnlessReplaced) {
    const std::string existing = "# mine\nhttp://mine.example/e.xml\n";
    // The last argument chooses replacing. Without it, only addresses not yet present are
    // appended, so mine.example is not doubled.
    EXPECT_EQ(
        mergeGuideFile(existing, {"http://mine.example/e.xml", "http://new.example/e.xml"}, false),
        "# mine\nhttp://mine.example/e.xml\nhttp://new.example/e.xml\n");
    // Replacing drops the old addresses but keeps the user's comment line.
    EXPECT_EQ(mergeGuideFile(existing, {"http://new.example/e.xml"}, true),
              "# mine\nhttp://new.example/e.xml\n");

    const std::string ids = "湖南卫视\tHunanTV.cn\nCCTV-1 (720p)\tCCTV1.cn\n";
    // Even without replacing, a new link overrides the old id of the same name, in place; links
    // for other names stay untouched.
    EXPECT_EQ(mergeGuideIdFile(ids, {{"湖南卫视", "hunanweishi"}}, false),
              "湖南卫视\thunanweishi\nCCTV-1 (720p)\tCCTV1.cn\n");
    EXPECT_EQ(mergeGuideIdFile(ids, {{"湖南卫视", "hunanweishi"}}, true),
              "湖南卫视\thunanweishi\n");
    // Of these six lines only the first gives a link: the others lack a tab, a name or an id, are
    // a comment, or repeat the name "a", where the first id wins. The carriage return must not end
    // up in the id.
    const auto links = readGuideIdLinks("a\tx\r\nbroken line\n\tnoname\nb\t\n# c\td\na\ty\n");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].name, "a");
    EXPECT_EQ(links[0].id, "x");
}

TEST(XmltvTime, OffsetsAndTruncatedFieldsAreHonoured) {
    // 2026-12-17 11:00:00 UTC
    constexpr std::int64_t utc = 1797505200;
    // The offset is subtracted to reach UTC, so 19:00 +0800 is 11:00, and a missing offset means
    // UTC. Left-out time fields count as zero: the bare date is midnight, 11 hours before utc.
    // Half a field (13 digits), an impossible date such as 29 February 2023, an offset without a
    // sign or trailing text gives nullopt, not a guess.
    const struct {
        const char *text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"20261217190000 +0800", utc},
        {"20261217110000 +0000", utc},
        {"20261217110000", utc},
        {"20261217060000 -0500", utc},
        {"20261217163000 +0530", utc},
        {"202612171100 +0000", utc},
        {"20261217", utc - 11 * 3600},
        {"20240229000000 +0000", 1709164800},
        {"20230229000000 +0000", std::nullopt},
        {"20261317190000 +0800", std::nullopt},
        {"20261217250000 +0800", std::nullopt},
        {"20261217190000 +2500", std::nullopt},
        {"20261217190000 0800", std::nullopt},
        {"20261217190000 +0800 junk", std::nullopt},
        {"2026121719000", std::nullopt},
        {"99991217190000 +0800", std::nullopt},
        {"", std::nullopt},
        {"now", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseXmltvTime(c.text), c.seconds) << c.text;
}

// After a success the delay is the time until the guide's last programme stops, held between
// kSoonestRefetchSeconds and kRefetchSeconds; a lastStop of 0 gets the full interval. After
// failures lastStop no longer matters and the delay doubles from 60 seconds: the 4th gives 60 * 8
// = 480. The 1000 case makes sure that the doubling cannot overflow past the cap.
TEST(GuideSchedule, RefetchesEverySixHoursSoonerWhenRunningOutAndBacksOff) {
    constexpr std::int64_t now = 1797505200;
    const struct {
        int failures;
        std::int64_t lastStop;
        std::int64_t seconds;
    } cases[] = {
        {0, now + 24 * 3600, kRefetchSeconds},
        {0, 0, kRefetchSeconds},
        {0, now + 2 * 3600, 2 * 3600},
        {0, now + 60, kSoonestRefetchSeconds},
        {1, now + 24 * 3600, 60},
        {2, 0, 120},
        {4, 0, 480},
        {7, 0, kLongestRetrySeconds},
        {1000, 0, kLongestRetrySeconds},
    };
    for (const auto &c : cases)
        EXPECT_EQ(secondsUntilNextFetch(c.failures, now, c.lastStop), c.seconds)
            << c.failures << " " << c.lastStop - now;
}
