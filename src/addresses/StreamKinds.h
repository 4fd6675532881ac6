#pragma once
// Which streams the player takes, in one table (StreamKinds.cpp): a row per URL scheme, FFmpeg
// protocol or FFmpeg format, a column per place that asks. The address policy reads which
// schemes a list may name, the decoder's settings what libmpv's stream layer may open, every
// load which protocols and formats FFmpeg may use, the decoder what the format it read says of
// the entry (for the playback machine). Adding or dropping a kind of stream is one row.

#include <span>
#include <string>
#include <string_view>

namespace zentavi {

enum class Whitelist : unsigned char {
    No,
    Yes,
    WithProxy, // only with a proxy configured (ProxyEnvironment): FFmpeg's way to it
};

// The query options of an address the policy passes (AddressPolicy.cpp has each set).
enum class QueryOptions : unsigned char { None, Datagram, Srt };

struct StreamKind {
    std::string_view name; // lower case, as FFmpeg and libmpv spell it
    // A list's address may name the scheme; what opens it: the stream layer's protocol or the
    // demuxer of that name, or "fdclose" for a local file, which the player hands over open.
    // Empty for what no list names.
    std::string_view listOpener;
    QueryOptions query;
    Whitelist streamLayer; // libmpv's stream layer may open it (the decoder's stream-lavf-o)
    Whitelist everyLoad;   // every load's demuxer may open it (LoadOptions)
    // What a load of an address of this scheme may open besides ("a,b").
    std::string_view loadAlso;
    bool format;   // a demuxer every load may read with (LoadOptions)
    bool playlist; // it reads media a playlist names: the entry's size is the playlist's
    bool hls;      // FFmpeg's HLS demuxer, which a direct open goes to (HlsOpen.h)
};

std::span<const StreamKind> streamKinds();

// The row of that name (lower case), or null.
const StreamKind *streamKind(std::string_view name);

// The names a column lets through, in the table's order, joined by commas as FFmpeg's
// whitelists take them.
std::string streamLayerProtocols(bool proxyConfigured);
std::string everyLoadProtocols(bool proxyConfigured);
std::string loadFormats();

} // namespace zentavi
