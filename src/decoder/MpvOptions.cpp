#include "MpvOptions.h"

#include "PictureScaling.h"
#include "StreamKinds.h"

#include <iterator>
#include <string>
#include <string_view>

namespace zentavi {

namespace {

constexpr MpvOption kPlayerControlOptions[] = {
    // Drawn in software through the render API, into buffers the player shows.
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
    {"video-unscaled", kShrinkOnlyUnscaled},

    // Software decoding unless the decoder was given a render node (DecoderMain).
    {"hwdec", "no"},

    // Nothing a list or a stream names may reach beyond the stream itself: no playlist entry
    // libmpv would call unsafe, no files found beside a local one (subtitles, audio, cover art,
    // linked segments). The control checks every entry too (LoadGuard).
    {"load-unsafe-playlists", "no"},
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    {"cover-art-auto", "no"},
    {"ordered-chapters", "no"},
    // A live channel's subtitle track is not worth its cost: libass draws inside the frame, and a
    // track of heavy events takes seconds per frame. Fonts a file carries are never loaded.
    {"sid", "no"},
    {"embeddedfonts", "no"},

    // Live TV: give up on a silent server after 10 s rather than 60. FFmpeg reconnects a live
    // HTTP stream that breaks by itself; a refused or unknown server fails at once, and the
    // control reopens dropped streams itself. rw_timeout bounds every read (RTMP ignores the
    // timeout libmpv sets); RTSP has its own socket timeout in the demuxer's options.
    // The stream layer opens only network protocols: never a local file, device or filter.
    {"network-timeout", "10"},
    // Some IPTV servers refuse libmpv's own "libmpv" or FFmpeg's "Lavf": a browser's form, which
    // such servers let through, that still names the program and its version.
    {"user-agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                   "Zentavi/" ZENTAVI_VERSION " Safari/537.36"},
    {"stream-lavf-o", nullptr}, // streamOptions()
    // What FFmpeg's demuxers may read and open is set per load (LoadOptions). RTSP is carried
    // inside its TCP connection: no RTP ports are opened for it.
    {"rtsp-transport", "tcp"},

    // Faster first frame: probe less before playing. MPEG-TS streams come from the PMT, so an
    // audio stream whose packets start late is still found.
    {"demuxer-lavf-probe-info", "nostreams"},
    {"demuxer-lavf-analyzeduration", "0.1"},
    {"video-latency-hacks", "yes"},

    // A live stream cannot be seeked far: keep the buffers small.
    {"demuxer-max-bytes", "32MiB"},
    {"demuxer-max-back-bytes", "8MiB"},
};

std::string streamOptionsWith(const std::string &protocols) {
    return "reconnect=1,reconnect_streamed=1,reconnect_delay_max=5,rw_timeout=10000000,"
           "protocol_whitelist=[" +
           protocols + ']';
}

// The protocols are StreamKinds' stream layer column: "httpproxy" only with a proxy.
const char *streamOptions(bool proxyConfigured) {
    static const std::string plain = streamOptionsWith(streamLayerProtocols(false));
    static const std::string proxied = streamOptionsWith(streamLayerProtocols(true));
    return (proxyConfigured ? proxied : plain).c_str();
}

} // namespace

std::vector<MpvOption> decoderMpvOptions(bool proxyConfigured) {
    std::vector<MpvOption> options(std::begin(kPlayerControlOptions),
                                   std::end(kPlayerControlOptions));
    for (MpvOption &option : options)
        if (std::string_view(option.name) == "stream-lavf-o")
            option.value = streamOptions(proxyConfigured);
    return options;
}

} // namespace zentavi
