#pragma once
// The per-file options every load carries: which of FFmpeg's demuxers may read the bytes an
// address brings, and which protocols they may open on its behalf.
//
// Every load is read by FFmpeg's demuxers alone, so libmpv's own text formats (EDL, playlists,
// cue sheets, timelines, archives) never parse what a list or a station wrote; FFmpeg's demuxers
// are narrowed to those of TV streams, none of which opens files by local path or listens.

#include "PlaybackSource.h"

#include <string>
#include <vector>

namespace zentavi {

struct LoadOption {
    std::string name;
    std::string value;

    friend bool operator==(const LoadOption &, const LoadOption &) = default;
};

// For a source as it goes to libmpv (a network stream or local file the address policy passed,
// or a test card), with the request headers its channel line names for it: they go with every
// request of this load (HLS playlists, keys and segments included) and no other, the Cookie only
// to the host the address names. With a proxy configured (ProxyEnvironment), FFmpeg may reach
// it.
std::vector<LoadOption> loadOptionsFor(const PlaybackSource &source, bool proxyConfigured = false);

} // namespace zentavi
