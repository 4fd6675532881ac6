#include "StreamKinds.h"

#include <algorithm>

namespace zentavi {

namespace {

using enum Whitelist;
using enum QueryOptions;

// clang-format off
constexpr StreamKind kStreamKinds[] = {
    // name         list opener query     stream layer every load load also  format playlist hls

    // Protocols. A list names only those a TV stream comes over: never filter graphs, devices,
    // descriptors, EDL, memory, raw TCP, archives or disc drives. A load reaches by itself only
    // HLS segments and keys, redirects and RTSP's interleaved transport; no datagram socket
    // unless its address names one.
    {"http",        "http",     None,     Yes,         Yes,       "",        false, false, false},
    {"https",       "https",    None,     Yes,         Yes,       "",        false, false, false},
    {"tls",         "",         None,     Yes,         Yes,       "",        false, false, false},
    {"tcp",         "",         None,     Yes,         Yes,       "",        false, false, false},
    {"udp",         "udp",      Datagram, Yes,         No,        "udp",     false, false, false},
    // libmpv receives the packets; FFmpeg reads the MPEG-TS they carry.
    {"rtp",         "rtp",      Datagram, Yes,         No,        "rtp,udp", false, false, false},
    {"srtp",        "",         None,     Yes,         No,        "",        false, false, false},
    {"crypto",      "",         None,     Yes,         Yes,       "",        false, false, false},
    {"data",        "",         None,     Yes,         Yes,       "",        false, false, false},
    // A CONNECT to wherever a stream names: only where FFmpeg needs it to reach the user's
    // proxy (FFmpeg's HLS demuxer lets a playlist name any protocol whose name starts "http").
    {"httpproxy",   "",         None,     WithProxy,   WithProxy, "",        false, false, false},
    {"rtmp",        "rtmp",     None,     Yes,         No,        "",        false, false, false},
    {"rtmps",       "rtmps",    None,     Yes,         No,        "",        false, false, false},
    {"rtmpt",       "rtmpt",    None,     Yes,         No,        "",        false, false, false},
    {"rtmpts",      "rtmpts",   None,     Yes,         No,        "",        false, false, false},
    {"rtmpe",       "",         None,     Yes,         No,        "",        false, false, false},
    {"rtmpte",      "",         None,     Yes,         No,        "",        false, false, false},
    {"ffrtmphttp",  "",         None,     Yes,         No,        "",        false, false, false},
    {"ffrtmpcrypt", "",         None,     Yes,         No,        "",        false, false, false},
    {"mmsh",        "mmsh",     None,     Yes,         No,        "",        false, false, false},
    {"mmst",        "mmst",     None,     Yes,         No,        "",        false, false, false},
    {"srt",         "srt",      Srt,      Yes,         No,        "",        false, false, false},

    // Schemes something else opens: libmpv opens mms:// as mmsh://, RTSP's demuxer rtsp(s)://
    // over the load's tcp and tls, the player a local file.
    {"mms",         "mmsh",     None,     No,          No,        "",        false, false, false},
    {"rtsps",       "rtsp",     None,     No,          No,        "",        false, false, false},
    {"file",        "fdclose",  None,     No,          No,        "",        false, false, false},

    // Formats: the containers TV channels come in, and HLS's segment formats (HLS checks the
    // list again for each segment). Never concat, sdp, image sequences or anything else that
    // opens further files by path, binds ports, or reads text meant for another program.
    {"hls",         "",         None,     No,          No,        "",        true,  true,  true},
    {"mpegts",      "",         None,     No,          No,        "",        true,  false, false},
    {"mov",         "",         None,     No,          No,        "",        true,  false, false},
    {"matroska",    "",         None,     No,          No,        "",        true,  false, false},
    {"flv",         "",         None,     No,          No,        "",        true,  false, false},
    {"live_flv",    "",         None,     No,          No,        "",        true,  false, false},
    {"asf",         "",         None,     No,          No,        "",        true,  false, false},
    {"aac",         "",         None,     No,          No,        "",        true,  false, false},
    {"mp3",         "",         None,     No,          No,        "",        true,  false, false},
    {"ac3",         "",         None,     No,          No,        "",        true,  false, false},
    {"eac3",        "",         None,     No,          No,        "",        true,  false, false},
    {"mpeg",        "",         None,     No,          No,        "",        true,  false, false},
    {"mpegvideo",   "",         None,     No,          No,        "",        true,  false, false},
    {"h264",        "",         None,     No,          No,        "",        true,  false, false},
    {"hevc",        "",         None,     No,          No,        "",        true,  false, false},
    {"wav",         "",         None,     No,          No,        "",        true,  false, false},
    {"flac",        "",         None,     No,          No,        "",        true,  false, false},
    {"ogg",         "",         None,     No,          No,        "",        true,  false, false},
    {"rtsp",        "rtsp",     None,     No,          No,        "",        true,  false, false},
    {"webvtt",      "",         None,     No,          No,        "",        true,  false, false},
};
// clang-format on

// What the machine and a direct open take a format's word for.
static_assert(std::ranges::all_of(kStreamKinds, [](const StreamKind &kind) {
    return (!kind.hls || kind.playlist) && (!kind.playlist || kind.format);
}));

bool lets(Whitelist whitelist, bool proxyConfigured) {
    return whitelist == Yes || (whitelist == WithProxy && proxyConfigured);
}

template <class Use> std::string namesWhere(Use use) {
    std::string names;
    for (const StreamKind &kind : kStreamKinds) {
        if (!use(kind))
            continue;
        if (!names.empty())
            names += ',';
        names += kind.name;
    }
    return names;
}

} // namespace

std::span<const StreamKind> streamKinds() {
    return kStreamKinds;
}

const StreamKind *streamKind(std::string_view name) {
    const auto kind = std::ranges::find(kStreamKinds, name, &StreamKind::name);
    return kind == std::end(kStreamKinds) ? nullptr : &*kind;
}

std::string streamLayerProtocols(bool proxyConfigured) {
    return namesWhere(
        [&](const StreamKind &kind) { return lets(kind.streamLayer, proxyConfigured); });
}

std::string everyLoadProtocols(bool proxyConfigured) {
    return namesWhere(
        [&](const StreamKind &kind) { return lets(kind.everyLoad, proxyConfigured); });
}

std::string loadFormats() {
    return namesWhere([](const StreamKind &kind) { return kind.format; });
}

} // namespace zentavi
