/*
 * Turns a playback state into the notice over the picture and the caption of the strip. The
 * caption has words of its own for the settled states and borrows the notice for the four others,
 * so the wording of those is kept in one place.
 */
#include "PlayStateText.h"

namespace zentavi {

QString pictureNoticeFor(PlaybackState state) {
    switch (state) {
    case PlaybackState::Opening:
        return QStringLiteral("正在连接…");
    case PlaybackState::Buffering:
        return QStringLiteral("正在缓冲…");
    case PlaybackState::Reconnecting:
        return QStringLiteral("正在重新连接…");
    case PlaybackState::Failed:
        return QStringLiteral("无法播放");
    case PlaybackState::Closed:
    case PlaybackState::Stopped:
    case PlaybackState::Playing:
    case PlaybackState::Paused:
    case PlaybackState::Ended:
        // Listing these states instead of using a default lets a compiler warn when a new one is
        // left out.
        break;
    }
    return {};
}

QString pictureNoticeFor(PlaybackState state, int sourceIndex, int sourceCount) {
    // The index counts from zero: index 1 of 3 reads 2/3, while the first source gets the plain
    // notice.
    if (state == PlaybackState::Opening && sourceIndex > 0 && sourceCount > 1)
        return QStringLiteral("正在连接… %1/%2").arg(sourceIndex + 1).arg(sourceCount);
    return pictureNoticeFor(state);
}

QString stripCaptionFor(PlaybackState state) {
    switch (state) {
    case PlaybackState::Stopped:
        return QStringLiteral("已停止");
    case PlaybackState::Paused:
        return QStringLiteral("已暂停");
    case PlaybackState::Playing:
        return QStringLiteral("正在播放");
    case PlaybackState::Ended:
        return QStringLiteral("播放完毕");
    case PlaybackState::Closed:
        return QStringLiteral("就绪");
    case PlaybackState::Opening:
    case PlaybackState::Buffering:
    case PlaybackState::Reconnecting:
    case PlaybackState::Failed:
        break;
    }
    return pictureNoticeFor(state);
}

} // namespace zentavi
