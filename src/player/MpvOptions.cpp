#include "MpvOptions.h"

namespace zentavi {

namespace {

constexpr MpvOption kPlayerControlOptions[] = {
    // Drawn by the control through the render API.
    {"vo", "libmpv"},

    // Nothing from outside alters the player: no user config, scripts, external programs,
    // on-screen controller, key bindings or saved positions.
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"terminal", "no"},
    {"osd-level", "0"},
    {"resume-playback", "no"},
    {"idle", "yes"},

    // Played once at normal volume, rate and balance; the picture at its own size, only
    // shrunk (aspect kept) when it is larger than the area.
    {"volume", "100"},
    {"mute", "no"},
    {"speed", "1"},
    {"loop-file", "no"},
    {"loop-playlist", "no"},
    {"keep-open", "no"},
    {"keepaspect", "yes"},
    {"video-unscaled", "downscale-big"},

    {"hwdec", "auto-safe"},

    // Live TV: give up on a silent server after 10 s rather than 60, and let ffmpeg's HTTP
    // reconnect a dropped stream by itself (direct HTTP reads stream-lavf-o, not
    // demuxer-lavf-o). The delay cap bounds how long one open can retry.
    {"network-timeout", "10"},
    {"stream-lavf-o",
     "reconnect=1,reconnect_streamed=1,reconnect_on_network_error=1,reconnect_delay_max=5"},

    // Faster first frame: probe less before playing. MPEG-TS streams come from the PMT, so an
    // audio stream whose packets start late is still found.
    {"demuxer-lavf-probe-info", "nostreams"},
    {"demuxer-lavf-analyzeduration", "0.1"},
    {"video-latency-hacks", "yes"},

    // A live stream cannot be seeked far: keep the buffers small.
    {"demuxer-max-bytes", "32MiB"},
    {"demuxer-max-back-bytes", "8MiB"},
};

} // namespace

std::span<const MpvOption> playerControlMpvOptions() {
    return kPlayerControlOptions;
}

} // namespace zentavi
