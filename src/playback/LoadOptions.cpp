#include "LoadOptions.h"

#include "AddressPolicy.h"
#include "TestCards.h"

namespace zentavi {

namespace {

// Containers TV channels come in, and HLS's segment formats (HLS checks the list again for each
// segment). Never concat, sdp, image sequences or anything else that opens further files by path,
// binds ports, or reads text meant for another program.
constexpr std::string_view kStreamFormats = "hls,mpegts,mov,matroska,flv,live_flv,asf,aac,mp3,"
                                            "ac3,eac3,mpeg,mpegvideo,h264,hevc,wav,flac,ogg,"
                                            "rtsp,webvtt";
// What a network stream may reach by itself: HLS segments and keys, redirects, RTSP's interleaved
// transport. No datagram socket unless the address itself names one. FFmpeg's HLS demuxer lets a
// playlist name any protocol whose name starts with "http": "httpproxy" (a CONNECT to wherever the
// playlist says) only where FFmpeg needs it to reach the user's proxy.
constexpr std::string_view kStreamProtocols = "http,https,tls,tcp,crypto,data";

std::string lavfOptions(std::string_view formats, std::string_view protocols) {
    std::string options;
    // A silent server is given up after 10 s (RTSP reads this as its socket timeout); RTSP runs
    // over its TCP connection, so it binds no RTP ports; HLS segments play whatever their names
    // end with (the whitelist, not the name, says what may be read).
    options += "timeout=10000000,rtsp_transport=tcp,extension_picky=0";
    // FFmpeg's HLS demuxer would open the next segment on a connection of its own before it
    // hands over the first one's data, and the open waits for that answer: a round trip of every
    // zap. The segments come one after another on one kept-alive connection instead. Other
    // demuxers leave the option unread.
    options += ",http_multiple=0";
    options += ",format_whitelist=[";
    options += formats;
    options += "],protocol_whitelist=[";
    options += protocols;
    options += ']';
    return options;
}

// libmpv's string lists are split at commas; a comma inside an item is escaped.
std::string listItem(std::string_view text) {
    std::string item;
    for (char c : text) {
        if (c == ',')
            item += '\\';
        item += c;
    }
    return item;
}

void addHeaders(std::vector<LoadOption> &options, const std::vector<RequestHeader> &headers) {
    std::string fields;
    for (const RequestHeader &header : headers) {
        if (header.name == "User-Agent") {
            options.push_back({"user-agent", header.value});
        } else if (header.name == "Referer") {
            options.push_back({"referrer", header.value});
        } else {
            if (!fields.empty())
                fields += ',';
            fields += listItem(header.name + ": " + header.value);
        }
    }
    if (!fields.empty())
        options.push_back({"http-header-fields", fields});
}

} // namespace

std::vector<LoadOption> loadOptionsFor(std::string_view address,
                                       const std::vector<RequestHeader> &headers,
                                       bool proxyConfigured) {
    if (isTestCardSource(address))
        // The card's own filter graph and nothing else.
        return {{"demuxer", "lavf"},
                {"demuxer-lavf-o", "format_whitelist=lavfi,protocol_whitelist=none"}};

    std::string protocols(kStreamProtocols);
    if (proxyConfigured)
        protocols += ",httpproxy";
    const std::string scheme = classifyAddress(address).scheme;
    if (scheme == "udp") {
        protocols += ",udp";
    } else if (scheme == "rtp") {
        // libmpv receives the packets; FFmpeg reads the MPEG-TS they carry.
        protocols += ",rtp,udp";
    }
    std::vector<LoadOption> options = {{"demuxer", "lavf"},
                                       {"demuxer-lavf-o", lavfOptions(kStreamFormats, protocols)}};
    addHeaders(options, headers);
    return options;
}

} // namespace zentavi
