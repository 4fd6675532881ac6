// What the picture is called for a screen reader, and what it says of its state.

#include <gtest/gtest.h>

#include "PictureAccessibility.h"

namespace {

TEST(PictureAccessibility, NamedAfterWhatItShows) {
    const struct {
        const char *title;
        const char *address;
        const char *name;
    } cases[] = {
        {"CCTV-1", "http://127.0.0.1/one.ts", "CCTV-1"},
        {"  彩条（本机） ", "testcard://bars", "彩条（本机）"},
        {"", "testcard://bars", "测试卡"},
        {" ", " TESTCARD://pattern", "测试卡"},
        {"", "http://127.0.0.1/testcard://x", "画面"},
        {"", "", "画面"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zentavi::pictureNameFor(QString::fromUtf8(c.title), QString::fromUtf8(c.address)),
                  QString::fromUtf8(c.name))
            << c.title << " | " << c.address;
}

// An empty notice is what lets the caption through.
TEST(PictureAccessibility, StateIsTheNoticeElseTheStripCaption) {
    EXPECT_EQ(zentavi::pictureStateFor("正在连接… 2/3", "正在连接…"), "正在连接… 2/3");
    EXPECT_EQ(zentavi::pictureStateFor("", "正在播放"), "正在播放");
}

} // namespace
