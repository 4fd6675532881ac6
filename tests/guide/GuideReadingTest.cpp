/*
 * Checks a programme guide's path from raw bytes to the text shown to a viewer. Guide XML built in
 * memory is fed to an XmltvReader, which fills a GuideCollection; that gives either rows or an
 * encoded table, and GuideTable::decode accepts the table only if it keeps the rules. From a
 * decoded table, nowNext picks the programmes around a moment and guideBannerText words them.
 * Unpacking gzip is tested apart from this, through GuideBody. Guide times are measured against
 * the fixed kNow, so the expected programmes do not depend on the day the tests run.
 */
#include "GuideBannerText.h"
#include "GuideBody.h"
#include "GuideTable.h"
#include "XmltvReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>

using namespace zentavi::guide;

namespace {

// 2026-12-17 19:10 +0800.
constexpr std::int64_t kNow = 1797505200 + 600;
// The reading tests keep programmes around kNow, from here to kTo. The reader and the collection
// get the same two bounds, so they agree on what belongs.
constexpr std::int64_t kFrom = kNow - kKeptBeforeSeconds;
constexpr std::int64_t kTo = kNow + kKeptAheadSeconds;

// A row number is an index into this list: 0 is CCTV-1, 1 is 湖南卫视, 2 is CCTV-5+. The guide spells
// the first one "CCTV1", so matching has to bridge the spelling, yet its "CCTV5" must not end up
// in row 2.
const std::vector<std::string> kNames = {"CCTV-1 综合", "湖南卫视", "CCTV-5+ 体育赛事"};

// A real guide's shape (51zmt style: numeric ids, display names, +0800 times).
const std::string kGuideHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE tv SYSTEM "xmltv.dtd">
<tv generator-info-name="test">
<channel id="1"><display-name lang="zh">CCTV1</display-name></channel>
<channel id="2"><display-name lang="zh">湖南卫视</display-name></channel>
<channel id="3"><display-name lang="zh">CCTV5</display-name></channel>
)";

// The title and the extra markup go in unescaped, so a caller can pass entities such as
// "&amp;amp;" or whole elements such as a desc. Text that should stay literal must be escaped by
// the caller.
std::string programme(const char *channel, const char *start, const char *stop,
                      const std::string &title, const std::string &more = "") {
    return std::string("<programme channel=\"") + channel + "\" start=\"" + start + "\" stop=\"" +
           stop + "\"><title lang=\"zh\">" + title + "</title>" + more + "</programme>\n";
}

// What one guide gave. The outcome and the kept bytes come from the second of readGuide's two
// passes, the rows from the first.
struct Read {
    ReadOutcome outcome;
    std::vector<RowProgrammes> rows;
    std::size_t kept = 0;
    std::vector<std::uint8_t> table; // the same read again, as the reader hands it over
};

// Reads the same XML twice, once for rows and once for the table, and expects both to say the
// same. Each test that calls it therefore also checks finishTable against encodeGuideTable. The
// number of pieces sets how large a part each feed gets.
Read readGuide(const std::string &xml, GuideCaps caps = {}, std::size_t maxKept = kMaxTableBytes,
               std::size_t pieces = 7) {
    const GuideMatcher matcher(kNames, {});
    Read result{};
    // Each pass gets a collection and a reader of its own, so nothing from the first result can
    // leak into the second.
    for (const bool asTable : {false, true}) {
        GuideCollection collection(kNames.size(), maxKept);
        XmltvReader reader(matcher, collection, 0, kFrom, kTo, caps);
        // Fed in uneven pieces, as a download comes.
        const std::size_t step = std::max<std::size_t>(1, xml.size() / pieces + 1);
        // With 700 bytes and 7 pieces the step is 101: six full pieces and one of 94 bytes. Cuts
        // fall wherever they fall, inside tags and multi-byte characters too. A false from feed
        // ends the loop early, and finish then tells why.
        for (std::size_t at = 0;
             at < xml.size() && reader.feed(std::string_view(xml).substr(at, step)); at += step) {
        }
        result.outcome = reader.finish();
        result.kept = collection.keptBytes();
        if (asTable)
            result.table = collection.finishTable(kFrom, kTo);
        else
            result.rows = collection.finish(kFrom, kTo);
    }
    // Compared here and not in one test, so that malformed and capped guides are covered as well.
    EXPECT_EQ(result.table, encodeGuideTable(result.rows));
    return result;
}

std::string gzip(const std::string &plain) {
    // Zeroed first, because zlib reads the allocator fields during deflateInit2 and takes null
    // there as its default allocator.
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
    // format.
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the worst case, which is why the single deflate call with
    // Z_FINISH below can complete without a loop.
    std::string out(deflateBound(&stream, plain.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

TEST(XmltvReading, KeepsTheWindowOfMatchedChannelsInOrder) {
    const std::string xml =
        kGuideHead +
        programme("1", "20261217190000 +0800", "20261217193000 +0800", "新闻联播",
                  "<desc lang=\"zh\">\n  第一行\n第二行</desc>") +
        programme("1", "20261217193000 +0800", "20261217195000 +0800", "焦点访谈") +
        // Before the window, long after it, another channel, an unknown channel.
        programme("1", "20261217100000 +0800", "20261217110000 +0800", "早间") +
        programme("1", "20261220100000 +0800", "20261220110000 +0800", "后天") +
        programme("3", "20261217190000 +0800", "20261217200000 +0800", "CCTV5 not 5+") +
        programme("99", "20261217190000 +0800", "20261217200000 +0800", "没人要的台") +
        // Out of order, in UTC, with entities and control bytes turned to spaces.
        programme("2", "20261217120000 +0000", "20261217130000 +0000", "快乐 &amp; 大本营\t!") +
        programme("2", "20261217110000 +0000", "20261217120000 +0000", "天天向上") + "</tv>\n";
    const Read read = readGuide(xml);
    EXPECT_EQ(read.outcome, ReadOutcome::Finished);
    // Channel 3 is "CCTV5" and channel 99 is never declared, so neither gives a row, and row 2 is
    // absent instead of present and empty.
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0].row, 0u);
    // Four programmes came for this channel. The one ending at 11:00 and the one three days ahead
    // lie outside the window around 19:10.
    ASSERT_EQ(read.rows[0].programmes.size(), 2u);
    EXPECT_EQ(read.rows[0].programmes[0].title, "新闻联播");
    // The description starts with a line break and spaces; only its first line with text is kept,
    // trimmed.
    EXPECT_EQ(read.rows[0].programmes[0].desc, "第一行");
    EXPECT_EQ(read.rows[0].programmes[0].start, 1797505200);
    EXPECT_EQ(read.rows[0].programmes[1].title, "焦点访谈");
    EXPECT_EQ(read.rows[1].row, 1u);
    ASSERT_EQ(read.rows[1].programmes.size(), 2u);
    // The guide gave this one last, but 11:00 UTC comes before 12:00 UTC: programmes are sorted by
    // start, which the table's check for overlaps depends on.
    EXPECT_EQ(read.rows[1].programmes[0].title, "天天向上");
    EXPECT_EQ(read.rows[1].programmes[1].title, "快乐 & 大本营 !");

    // The same through the table the player accepts.
    const auto bytes = encodeGuideTable(read.rows);
    const auto table = GuideTable::decode(bytes, kNames.size(), kNow);
    ASSERT_TRUE(table);
    const auto at = table->nowNext(0, kNow);
    ASSERT_TRUE(at.now && at.next);
    EXPECT_EQ(at.now->title, "新闻联播");
    EXPECT_EQ(at.next->title, "焦点访谈");
    // Row 2 is a valid row without programmes and row 7 lies beyond the three names. Both answer
    // with nothing, so a caller need not check the row first.
    EXPECT_FALSE(table->nowNext(2, kNow).now);
    EXPECT_FALSE(table->nowNext(7, kNow).now);
    // Between programmes: nothing on, the next one still known.
    const auto gap = table->nowNext(1, 1797505200 + 7200 + 3600 + 1);
    // The moment asked for is 22:00:01 +0800, and the row's last programme ended at 21:00, so
    // there is neither a current nor a next one.
    EXPECT_FALSE(gap.now);
    EXPECT_FALSE(gap.next);
}

TEST(XmltvReading, WhatTheReaderKeepsAtItsEdgesTheChecksAccept) {
    // Found by the guide fuzzer: a programme of nearly two days that ends inside the window.
    const Read read = readGuide(
        kGuideHead + programme("1", "20261215190000 +0400", "20261217193000 +0800", "两天") +
        programme("1", "20261218180000 +0800", "20261220173000 +0800", "又两天") + "</tv>");
    ASSERT_EQ(read.rows.size(), 1u);
    // The first runs from 23:00 on the 15th, in +0800, to 19:30 on the 17th, which is 44.5 hours;
    // the second lasts 47.5. The reader's limits on length and window must not be wider than those
    // of decode, or a table just written would be refused.
    EXPECT_EQ(read.rows[0].programmes.size(), 2u);
    EXPECT_TRUE(GuideTable::decode(read.table, kNames.size(), kNow));
}

TEST(XmltvReading, AbsurdAndOverlappingTimesAreDropped) {
    const std::string xml =
        kGuideHead + programme("1", "20261217190000 +0800", "20261217193000 +0800", "A") +
        programme("1", "20261217191000 +0800", "20261217194000 +0800", "overlaps A") +
        programme("1", "20261217200000 +0800", "20261217195000 +0800", "ends first") +
        programme("1", "20261217200000 +0800", "20261230200000 +0800", "two weeks") +
        programme("1", "not a time", "20261217210000 +0800", "no start") +
        programme("1", "20261217210000 +0800", "20261217220000 +0800", "") +
        "<programme channel=\"1\" start=\"20261217220000 +0800\"><title>no stop</title>"
        "</programme>" +
        programme("1", "20261217230000 +0800", "20261217233000 +0800", "B") + "</tv>";
    const Read read = readGuide(xml);
    ASSERT_EQ(read.rows.size(), 1u);
    std::vector<std::string> titles;
    for (const Programme &p : read.rows[0].programmes)
        titles.push_back(p.title);
    // When two overlap, the one that starts first stays: A from 19:00 beats the one from 19:10. An
    // end before the start, a length of 13 days, an unreadable start and an empty title each cost
    // only that programme, and reading goes on to B.
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "no stop", "B"}));
    // A programme without a stop ends where the next one kept begins, here 23:00.
    EXPECT_EQ(read.rows[0].programmes[1].stop, read.rows[0].programmes[2].start);
    EXPECT_TRUE(GuideTable::decode(encodeGuideTable(read.rows), kNames.size(), kNow));
}

TEST(XmltvReading, BadGuidesStopWithinTheirCaps) {
    const std::string good =
        kGuideHead + programme("1", "20261217190000 +0800", "20261217193000 +0800", "新闻联播");
    // Malformed: what came before the error is kept.
    {
        const Read read = readGuide(good + "<programme <<< broken" + std::string(5000, 'x'));
        EXPECT_EQ(read.outcome, ReadOutcome::Malformed);
        ASSERT_EQ(read.rows.size(), 1u);
        EXPECT_EQ(read.rows[0].programmes[0].title, "新闻联播");
    }
    // Billion laughs: expat refuses it; what it let through is cut to a title's cap.
    {
        std::string laughs =
            "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [\n<!ENTITY l0 \"哈哈哈哈哈\">\n";
        // Each entity names the one before it ten times, so l9 stands for 10^9 copies of l0's 15
        // bytes, about 15 GB if it were expanded in full.
        for (int i = 1; i <= 9; ++i) {
            laughs += "<!ENTITY l" + std::to_string(i) + " \"";
            for (int j = 0; j < 10; ++j)
                laughs += "&l" + std::to_string(i - 1) + ";";
            laughs += "\">\n";
        }
        laughs += "]>\n<tv><channel id=\"1\"><display-name>CCTV1</display-name></channel>";
        laughs += programme("1", "20261217190000 +0800", "20261217193000 +0800", "&l9;") + "</tv>";
        const auto started = std::chrono::steady_clock::now();
        const Read read = readGuide(laughs);
        EXPECT_EQ(read.outcome, ReadOutcome::Malformed);
        // The limit covers both passes of readGuide. It is generous so that a slow machine passes,
        // while a full expansion would not.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        for (const RowProgrammes &row : read.rows)
            for (const Programme &p : row.programmes)
                EXPECT_LE(p.title.size(), kMaxTitleBytes);
    }
    // One token that never ends (50 MB attribute): ended after 1 MiB without a callback.
    {
        std::string token = good + "<programme channel=\"";
        token.append(8u << 20, 'a');
        // With 200 pieces each feed brings about 42 KB, so the reader has many chances to stop
        // before the 8 MiB are through. With the default 7, one piece alone would exceed the
        // limit.
        const Read read = readGuide(token, {}, kMaxTableBytes, 200);
        EXPECT_EQ(read.outcome, ReadOutcome::TokenTooLong);
        // The programme completed before the endless token is still there.
        EXPECT_EQ(read.rows.size(), 1u);
    }
    // Nested without end.
    {
        std::string deep = "<tv>";
        for (int i = 0; i < 100000; ++i)
            deep += "<a>";
        EXPECT_EQ(readGuide(deep).outcome, ReadOutcome::TooDeep);
    }
    // 100 MB-style titles and descriptions: cut at the caps, the rest of the guide still read.
    {
        // Twice the 1 MiB allowed without a callback, but expat reports character data in parts,
        // so long text is not mistaken for an endless token.
        const std::string huge(2u << 20, 'T');
        const Read read = readGuide(
            kGuideHead +
            programme("1", "20261217190000 +0800", "20261217193000 +0800", huge,
                      "<desc>" + huge + "</desc>") +
            programme("1", "20261217193000 +0800", "20261217194000 +0800", "after") + "</tv>");
        EXPECT_EQ(read.outcome, ReadOutcome::Finished);
        ASSERT_EQ(read.rows.size(), 1u);
        ASSERT_EQ(read.rows[0].programmes.size(), 2u);
        // The cut lands exactly on the cap because each letter is one byte; with multi-byte
        // characters the result could be shorter.
        EXPECT_EQ(read.rows[0].programmes[0].title.size(), kMaxTitleBytes);
        EXPECT_EQ(read.rows[0].programmes[0].desc.size(), kMaxDescBytes);
    }
    // What is kept is capped however many programmes come.
    {
        std::string many = kGuideHead;
        // The hour runs from 19 to 23 and then starts again, so minute 300 is 19:00 once more.
        // Each programme lasts 59 seconds.
        for (int minute = 0; minute < 600; ++minute) {
            char start[32], stop[32];
            std::snprintf(start, sizeof start, "20261217%02d%02d00 +0800", 19 + minute / 60 % 5,
                          minute % 60);
            std::snprintf(stop, sizeof stop, "20261217%02d%02d59 +0800", 19 + minute / 60 % 5,
                          minute % 60);
            many += programme("1", start, stop, "节目" + std::to_string(minute));
        }
        const Read read = readGuide(many + "</tv>", {}, 4096);
        EXPECT_EQ(read.outcome, ReadOutcome::KeptFull);
        // The total may pass the 4096 bytes a little, since the programme that reaches the cap may
        // itself be counted.
        EXPECT_LT(read.kept, 4096u + 1024u);
    }
}

TEST(GuideBodyReading, GzipIsUnpackedAndABombStopsAtTheCap) {
    const std::string plain =
        kGuideHead + programme("1", "20261217190000 +0800", "20261217193000 +0800", "新闻联播") +
        "</tv>";
    // The last body is two gzip members in a row, split at byte 100, which the gzip format allows.
    // Stopping at the end of the first member would lose the rest of the guide.
    for (const std::string &body :
         {plain, gzip(plain), gzip(plain.substr(0, 100)) + gzip(plain.substr(100))}) {
        std::string out;
        GuideBody guide([&](std::string_view bytes) {
            out.append(bytes);
            return true;
        });
        for (char c : body) // a byte at a time: the magic split too
            guide.feed(std::string_view(&c, 1));
        EXPECT_EQ(out, plain);
        EXPECT_FALSE(guide.broken());
    }
    // 64 MiB of zeros packs to about 64 KiB; with a 16 MiB cap it stops there.
    const std::string bomb = gzip(std::string(64u << 20, '\0'));
    std::size_t passed = 0;
    GuideBody guide(
        [&](std::string_view bytes) {
            passed += bytes.size();
            return true;
        },
        16u << 20);
    EXPECT_FALSE(guide.feed(bomb));
    EXPECT_TRUE(guide.overCap());
    // Exactly the cap is handed on: the bytes up to it still arrive, and nothing after.
    EXPECT_EQ(passed, 16u << 20);
}

TEST(GuideTableChecks, ATableThatBreaksAnyRuleIsRefused) {
    // Two programmes that touch at kNow + 600. A shared boundary is allowed, so the overlap case
    // below has to move the second start back to kNow.
    const std::vector<RowProgrammes> good = {{1,
                                              {{kNow - 600, kNow + 600, "新闻联播", "第一行"},
                                               {kNow + 600, kNow + 1200, "焦点访谈", ""}}}};
    const auto bytes = encodeGuideTable(good);
    ASSERT_TRUE(GuideTable::decode(bytes, 3, kNow));
    // True if decode turns down the encoded rows. Each case starts again from the good table and
    // breaks one rule, so a refusal can be put down to that rule.
    const auto refused = [&](std::vector<RowProgrammes> rows, std::size_t rowCount = 3) {
        return !GuideTable::decode(encodeGuideTable(rows), rowCount, kNow);
    };
    auto edit = good;
    // The table holds row 1, and with a row count of 1 only row 0 exists.
    EXPECT_TRUE(refused(good, 1)) << "row out of range";
    edit = good;
    edit[0].programmes[1].start = kNow;
    EXPECT_TRUE(refused(edit)) << "overlap";
    edit = good;
    edit[0].programmes[0].stop = edit[0].programmes[0].start;
    EXPECT_TRUE(refused(edit)) << "empty programme";
    edit = good;
    edit[0].programmes[1].stop = kNow + 30 * 86400;
    EXPECT_TRUE(refused(edit)) << "far future";
    edit = good;
    edit[0].programmes[0].start = kNow - 10 * 86400;
    EXPECT_TRUE(refused(edit)) << "long past";
    edit = good;
    edit[0].programmes[0].title = "a\x01b";
    EXPECT_TRUE(refused(edit)) << "control byte";
    edit = good;
    // The first two bytes of a three-byte character.
    edit[0].programmes[0].title = "\xE6\x96";
    EXPECT_TRUE(refused(edit)) << "broken UTF-8";
    edit = good;
    edit[0].programmes[0].title = std::string(kMaxTitleBytes + 1, 'x');
    EXPECT_TRUE(refused(edit)) << "long title";
    edit = good;
    edit.push_back(good[0]);
    EXPECT_TRUE(refused(edit)) << "row twice";
    // Every cut short and a byte too many.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(GuideTable::decode(std::span(bytes).first(length), 3, kNow)) << length;
    auto longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(GuideTable::decode(longer, 3, kNow));
    // Any flipped byte: refused or still within the rules, never a crash.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        auto flipped = bytes;
        // Turns over four bits of the byte. Some results remain a valid table, for instance with
        // another time, so the loop checks the text and does not demand a refusal.
        flipped[at] ^= 0xA5;
        const auto table = GuideTable::decode(flipped, 3, kNow);
        for (std::size_t row = 0; table && row < 3; ++row) {
            if (const auto now = table->nowNext(row, kNow).now) {
                EXPECT_TRUE(isCleanGuideText(now->title, kMaxTitleBytes));
            }
        }
    }
}

TEST(GuideTableChecks, TextIsCleanedToWhatTheTableAllows) {
    // A run of control bytes and blanks becomes one space, and the ends are trimmed. C2 85 is a
    // control character as well, although both of its bytes are above 0x7F.
    EXPECT_EQ(cleanGuideText("  a\x01\n\tb\xC2\x85 c  ", 100), "a b c");
    // Seven bytes hold two characters of three bytes each; the third would be cut in half, so it
    // is left out whole.
    EXPECT_EQ(cleanGuideText("新闻联播", 7), "新闻");
    EXPECT_EQ(cleanGuideText("ab\xFF\xE6\x96", 100), "ab");
}

TEST(GuideBanner, NowAndNextInLocalTime) {
    const std::vector<RowProgrammes> rows = {
        {0, {{1797505200, 1797507000, "新闻联播", ""}, {1797507000, 1797508200, "焦点访谈", ""}}}};
    const auto table = GuideTable::decode(encodeGuideTable(rows), 1, kNow);
    ASSERT_TRUE(table);
    const char *saved = std::getenv("TZ");
    // The same table is worded in two zones, eight hours apart. Only the clock times may differ,
    // not the minutes played. The C library takes up a changed TZ reliably only after tzset.
    for (const auto &[zone, text] :
         {std::pair{"Asia/Shanghai", "CCTV-1 综合\n现在  新闻联播  19:00–19:30  已播 10 分钟\n"
                                     "稍后  焦点访谈  19:30"},
          std::pair{"UTC", "CCTV-1 综合\n现在  新闻联播  11:00–11:30  已播 10 分钟\n"
                           "稍后  焦点访谈  11:30"}}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        EXPECT_EQ(guideBannerText("CCTV-1 综合", table->nowNext(0, kNow), kNow), text);
    }
    if (saved)
        ::setenv("TZ", saved, 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    // A day later both programmes are over, and the banner is empty instead of showing the channel
    // name alone.
    EXPECT_EQ(guideBannerText("CCTV-1", table->nowNext(0, kNow + 86400), kNow + 86400), "");
}
