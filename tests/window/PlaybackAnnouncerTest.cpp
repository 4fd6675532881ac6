// What a screen reader is told of playback: the rules on their own, then the window telling it
// through a notification as the player reports its changes.

#include <QAccessible>
#include <QLabel>
#include <algorithm>

#include "PlaybackAnnouncer.h"
#include "ScreenReaderNotice.h"
#include "WindowFixture.h"

namespace {

using namespace WMPLib_TLB;

// Handled by the loop itself and never passed to announcementFor() as a state.
constexpr int kOpened = -1; // a step where the window opens the channel anew

// One report from the player and the text expected in answer; both strings are UTF-8.
struct Step {
    int state;
    const char *status;
    const char *told; // "" for nothing
};

// The answer depends on what came before, not on the report alone: playing is told after a pause
// but not after buffering, and "2/3" is told after a plain connecting step but not as the first
// report since opening.
TEST(PlaybackAnnouncer, TellsStartsEndsFailuresAndBackupsOnly) {
    const struct {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"a start, then a stop",
         {{wmppsTransitioning, "正在连接…", ""},
          {wmppsBuffering, "正在缓冲…", ""},
          {wmppsPlaying, "正在播放", "正在播放 一台"},
          {wmppsBuffering, "正在缓冲…", ""},
          {wmppsPlaying, "正在播放", ""},
          {wmppsUndefined, "就绪", "已停止"}}},
        {"the player's own stop and pause",
         {{wmppsPlaying, "正在播放", "正在播放 一台"},
          {wmppsPaused, "已暂停", "已暂停"},
          {wmppsPlaying, "正在播放", "正在播放 一台"},
          {wmppsStopped, "已停止", "已停止"},
          {wmppsStopped, "已停止", ""}}},
        {"backups taking over, then failing",
         {{wmppsTransitioning, "正在连接…", ""},
          {wmppsTransitioning, "正在连接… 2/3", "正在连接… 2/3"},
          {wmppsTransitioning, "正在连接… 3/3", "正在连接… 3/3"},
          {wmppsReady, "无法播放", "无法播放"}}},
        {"a channel change: only the new start",
         {{wmppsPlaying, "正在播放", "正在播放 一台"},
          {wmppsTransitioning, "正在连接…", ""},
          {wmppsPlaying, "正在播放", "正在播放 一台"}}},
        {"a dropped stream and its return",
         {{wmppsPlaying, "正在播放", "正在播放 一台"},
          {wmppsReconnecting, "正在重新连接…", "正在重新连接…"},
          {wmppsPlaying, "正在播放", "正在播放 一台"}}},
        {"opened again while connecting: no backup",
         {{wmppsTransitioning, "正在连接… 2/3", ""},
          {kOpened, "", ""},
          {wmppsTransitioning, "正在连接…", ""}}},
        {"news over the playing picture, not its going",
         {{wmppsPlaying, "正在播放", "正在播放 一台"},
          {wmppsPlaying, "正在播：新闻", "正在播：新闻"},
          {wmppsPlaying, "正在播放", ""}}},
    };
    for (const auto &c : cases) {
        // A new announcer for each case, so that no history carries over from the one before.
        zentavi::PlaybackAnnouncer announcer;
        announcer.opening(QStringLiteral("一台"));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step &step = c.steps[i];
            if (step.state == kOpened) {
                // Opening again forgets the earlier "2/3", so the plain connecting text that
                // follows is not taken for a change of backup.
                announcer.opening(QStringLiteral("一台"));
                continue;
            }
            EXPECT_EQ(announcer.announcementFor(step.state, QString::fromUtf8(step.status)),
                      QString::fromUtf8(step.told))
                << c.name << ", step " << i;
        }
    }
    // opening() was never called, so there is no title and the status is told alone, without a
    // trailing space.
    zentavi::PlaybackAnnouncer untitled;
    EXPECT_EQ(untitled.announcementFor(wmppsPlaying, QStringLiteral("正在播放")), "正在播放");
}

class PlaybackAnnouncementTest : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The name ends in a space in the list, yet the expected announcement has none: the name
        // must arrive trimmed.
        writeList("0.dat", "一台 \nhttp://127.0.0.1:1/one\n");
        createWindow();
        showWindow();
    }
    // As the player reports a change.
    void report(int state, const char *status) {
        // Both fields are set before either handler runs, so playState() and status() already give
        // the new values if called from inside one.
        player->state = state;
        player->statusText = QString::fromUtf8(status);
        player->OnPlayStateChange(state);
        player->OnStatusChange();
    }
    QString told() const {
        // Looked up on each call; an empty result means that the window has no notice widget.
        auto *notice = window->findChild<zentavi::ScreenReaderNotice *>();
        if (!notice)
            return {};
        // Reads the notice through the accessibility interface, as a screen reader would, rather
        // than from the widget's own members.
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(notice);
        EXPECT_EQ(node->role(), QAccessible::Notification);
        EXPECT_TRUE(notice->isVisible());
        return node->text(QAccessible::Name);
    }
};

TEST_F(PlaybackAnnouncementTest, TheWindowTellsWhatPlaybackComesTo) {
    // Reported before Play was ever pressed, so no channel has been opened and the announcement
    // carries no title.
    report(wmppsPlaying, "正在播放");
    // Play on a playing channel closes it and opens the chosen one: neither is news.
    player->onCall = [&](const std::string &call) {
        // Answers only the two calls that change playback. A playState or status call made while a
        // report is handled matches neither branch, so the reports do not set each other off.
        if (call == "close")
            report(wmppsUndefined, "就绪");
        else if (call.starts_with("URL="))
            report(wmppsTransitioning, "正在连接…");
    };
    QTest::mouseClick(window->lblPlay, Qt::LeftButton);
    // The lambda must not answer the calls made during the later reports.
    player->onCall = nullptr;
    // Shows that the click really opened the channel; without this, the unchanged text below would
    // also pass if the click had done nothing.
    ASSERT_NE(std::find(player->calls.begin(), player->calls.end(), "URL=http://127.0.0.1:1/one"),
              player->calls.end());
    EXPECT_EQ(told(), "正在播放"); // the first start, untitled
    report(wmppsPlaying, "正在播放");
    EXPECT_EQ(told(), "正在播放 一台");
    // The same report was silent while Play was switching channels; now that nothing is being
    // opened, it counts as a stop.
    report(wmppsUndefined, "就绪");
    EXPECT_EQ(told(), "已停止");
}

} // namespace
