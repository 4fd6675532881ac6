// The player's states as the window receives them (its numbers do not move) and as the picture's
// notice and the strip say them.

#include <gtest/gtest.h>

#include "PlayStateText.h"
#include "WMPLib_TLB.h"
#include "WindowPlayState.h"

namespace zentavi {
namespace {

using namespace WMPLib_TLB;

TEST(PlayState, ReadsAsTheWindowsNumberAndAsText) {
    const struct {
        PlaybackState state;
        int window;
        const char *notice;
        const char *caption;
    } cases[] = {
        {PlaybackState::Closed, wmppsUndefined, "", "就绪"},
        {PlaybackState::Stopped, wmppsStopped, "", "已停止"},
        {PlaybackState::Opening, wmppsTransitioning, "正在连接…", "正在连接…"},
        {PlaybackState::Reconnecting, wmppsReconnecting, "正在重新连接…", "正在重新连接…"},
        {PlaybackState::Playing, wmppsPlaying, "", "正在播放"},
        {PlaybackState::Paused, wmppsPaused, "", "已暂停"},
        {PlaybackState::Buffering, wmppsBuffering, "正在缓冲…", "正在缓冲…"},
        {PlaybackState::Ended, wmppsMediaEnded, "", "播放完毕"},
        // The window has no number of its own for a failure.
        {PlaybackState::Failed, wmppsReady, "无法播放", "无法播放"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(playbackStateName(row.state));
        EXPECT_EQ(windowPlayStateFor(row.state), row.window);
        EXPECT_EQ(pictureNoticeFor(row.state).toStdString(), row.notice);
        EXPECT_EQ(stripCaptionFor(row.state).toStdString(), row.caption);
    }
}

} // namespace
} // namespace zentavi
