#include "PlayStateText.h"

#include "WMPLib_TLB.h"

namespace zentavi {

using namespace WMPLib_TLB;

QString pictureNoticeFor(int playState) {
    switch (playState) {
    case wmppsTransitioning:
        return QStringLiteral("正在连接…");
    case wmppsBuffering:
        return QStringLiteral("正在缓冲…");
    case wmppsReconnecting:
        return QStringLiteral("正在重新连接…");
    case wmppsReady:
        return QStringLiteral("无法播放");
    default:
        return {};
    }
}

QString pictureNoticeFor(int playState, int sourceIndex, int sourceCount) {
    if (playState == wmppsTransitioning && sourceIndex > 0 && sourceCount > 1)
        return QStringLiteral("正在连接… %1/%2").arg(sourceIndex + 1).arg(sourceCount);
    return pictureNoticeFor(playState);
}

QString stripCaptionFor(int playState) {
    switch (playState) {
    case wmppsStopped:
        return QStringLiteral("已停止");
    case wmppsPaused:
        return QStringLiteral("已暂停");
    case wmppsPlaying:
        return QStringLiteral("正在播放");
    case wmppsMediaEnded:
        return QStringLiteral("播放完毕");
    case wmppsUndefined:
        return QStringLiteral("就绪");
    default:
        return pictureNoticeFor(playState);
    }
}

} // namespace zentavi
