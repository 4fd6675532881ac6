#include "LoadOptions.h"

#include "StreamKinds.h"

#include <algorithm>

namespace zentavi {

namespace {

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

// The line's host as FFmpeg's http client matches a cookie's domain against it: "host[:port]" as
// the address writes it (no user, IPv6 in brackets); empty for anything but http(s).
std::string cookieDomain(const PlaybackSource &source) {
    if (source.scheme != "http" && source.scheme != "https")
        return {};
    std::string_view authority = std::string_view(source.address).substr(source.scheme.size() + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    return std::string(authority);
}

// FFmpeg's "cookies": one Set-Cookie value a line. Each cookie goes to the line's own host alone
// (a raw Cookie header would go to every host a playlist or redirect names); FFmpeg sends none
// without a path. The domain comes last, so a cookie's own "domain=" is overridden.
std::string cookieLines(std::string_view cookie, const std::string &domain) {
    std::string lines;
    while (!cookie.empty()) {
        std::string_view item = cookie.substr(0, cookie.find(';'));
        cookie.remove_prefix(std::min(cookie.size(), item.size() + 1));
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        if (item.empty())
            continue;
        if (!lines.empty())
            lines += '\n';
        lines.append(item).append("; path=/; domain=").append(domain);
    }
    return lines;
}

// Every value goes to libmpv as it is: "-append" takes its whole text as one item, where a list
// would split at commas and a backslash before one would join two items.
void addHeaders(std::vector<LoadOption> &options, const PlaybackSource &source) {
    const std::string domain = cookieDomain(source);
    std::string cookies;
    for (const RequestHeader &header : source.headers) {
        if (header.name == "User-Agent") {
            options.push_back({"user-agent", header.value});
        } else if (header.name == "Referer") {
            options.push_back({"referrer", header.value});
        } else if (header.name == "Cookie") {
            const std::string lines = domain.empty() ? "" : cookieLines(header.value, domain);
            cookies += !cookies.empty() && !lines.empty() ? "\n" + lines : lines;
        } else {
            options.push_back({"http-header-fields-append", header.name + ": " + header.value});
        }
    }
    // Added to the decoder's own stream options for this load, not in their place.
    if (!cookies.empty())
        options.push_back({"stream-lavf-o-append", "cookies=" + cookies});
}

} // namespace

std::vector<LoadOption> loadOptionsFor(const PlaybackSource &source, bool proxyConfigured) {
    if (source.kind == AddressKind::TestCard)
        // The card's own filter graph and nothing else.
        return {{"demuxer", "lavf"},
                {"demuxer-lavf-o", "format_whitelist=lavfi,protocol_whitelist=none"}};

    // What a stream may reach by itself, and what its own scheme needs besides (StreamKinds).
    std::string protocols = everyLoadProtocols(proxyConfigured);
    const StreamKind *kind = streamKind(source.scheme);
    if (kind && !kind->loadAlso.empty())
        protocols.append(",").append(kind->loadAlso);
    static const std::string formats = loadFormats();
    std::vector<LoadOption> options = {{"demuxer", "lavf"},
                                       {"demuxer-lavf-o", lavfOptions(formats, protocols)}};
    addHeaders(options, source);
    return options;
}

} // namespace zentavi
