/*
 * Translates the playback machine's states one by one into the numbers the window expects.
 */
#include "WindowPlayState.h"

#include "WMPLib_TLB.h"

namespace zentavi {

int windowPlayStateFor(PlaybackState state) {
    using namespace WMPLib_TLB;
    switch (state) {
    case PlaybackState::Closed:
        return wmppsUndefined;
    case PlaybackState::Stopped:
        return wmppsStopped;
    case PlaybackState::Opening:
        return wmppsTransitioning;
    case PlaybackState::Reconnecting:
        return wmppsReconnecting;
    case PlaybackState::Playing:
        return wmppsPlaying;
    case PlaybackState::Paused:
        return wmppsPaused;
    case PlaybackState::Buffering:
        return wmppsBuffering;
    case PlaybackState::Ended:
        return wmppsMediaEnded;
    case PlaybackState::Failed:
        return wmppsReady;
    }
    // Reached only by a value that none of the cases names; it then reads as nothing open.
    return wmppsUndefined;
}

} // namespace zentavi
