// What a screen reader is told of playback: the rules on their own, then the window telling it
// through a notification as the player reports its changes.

#include <QAccessible>
#include <QLabel>

#include "PlaybackAnnouncer.h"
#include "ScreenReaderNotice.h"
#include "WindowFixture.h"

namespace {

using namespace WMPLib_TLB;

struct Step {
    int state;
    const char *status;
    const char *told; // "" for nothing
};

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
        {"news over the playing picture, not its going",
         {{wmppsPlaying, "正在播放", "正在播放 一台"},
          {wmppsPlaying, "正在播：新闻", "正在播：新闻"},
          {wmppsPlaying, "正在播放", ""}}},
    };
    for (const auto &c : cases) {
        zentavi::PlaybackAnnouncer announcer;
        announcer.setTitle(QStringLiteral("一台"));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step &step = c.steps[i];
            EXPECT_EQ(announcer.announcementFor(step.state, QString::fromUtf8(step.status)),
                      QString::fromUtf8(step.told))
                << c.name << ", step " << i;
        }
    }
    zentavi::PlaybackAnnouncer untitled;
    EXPECT_EQ(untitled.announcementFor(wmppsPlaying, QStringLiteral("正在播放")), "正在播放");
}

class PlaybackAnnouncementTest : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        writeList("0.dat", "一台 \nhttp://127.0.0.1:1/one\n");
        createWindow();
        showWindow();
    }
    // As the player reports: several changes in a row, then the event loop.
    void report(std::initializer_list<std::pair<int, const char *>> changes) {
        for (const auto &[state, status] : changes) {
            player->state = state;
            player->statusText = QString::fromUtf8(status);
            player->OnPlayStateChange(state);
            player->OnStatusChange();
        }
        QCoreApplication::processEvents();
    }
    QString told() const {
        auto *notice = window->findChild<zentavi::ScreenReaderNotice *>();
        if (!notice)
            return {};
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(notice);
        EXPECT_EQ(node->role(), QAccessible::Notification);
        return node->text(QAccessible::Name);
    }
};

TEST_F(PlaybackAnnouncementTest, TheWindowTellsWhatPlaybackSettledOn) {
    QTest::mouseClick(window->lblPlay, Qt::LeftButton);
    // A channel change passes through a stop: only where it settles is told.
    report({{wmppsUndefined, "就绪"}, {wmppsTransitioning, "正在连接…"}});
    EXPECT_EQ(told(), "");
    report({{wmppsPlaying, "正在播放"}});
    EXPECT_EQ(told(), "正在播放 一台");
    auto *notice = window->findChild<zentavi::ScreenReaderNotice *>();
    EXPECT_TRUE(notice->isVisible());
    report({{wmppsUndefined, "就绪"}});
    EXPECT_EQ(told(), "已停止");
}

} // namespace
