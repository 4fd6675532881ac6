/*
 * Decides for each address whether FFmpeg opens it directly, from its name and from what earlier
 * loads showed. Results come back through answered and directOpenFailed into two sets.
 */
#include "HlsOpen.h"

#include "AsciiCase.h"

#include <algorithm>

namespace zentavi {

namespace {

constexpr std::string_view kDirectPrefix = "av://hls:";

bool isHttp(std::string_view address) {
    return asciiStartsWithNoCase(address, "http://") || asciiStartsWithNoCase(address, "https://");
}

} // namespace

bool namesHlsPlaylist(std::string_view address) {
    if (!isHttp(address))
        return false;
    // "live.M3U8?t=1" is cut to "live.M3U8"; with neither mark, npos keeps the whole text.
    std::string_view path = address.substr(0, address.find_first_of("?#"));
    constexpr std::string_view kExtension = ".m3u8";
    if (path.size() < kExtension.size())
        return false;
    return asciiStartsWithNoCase(path.substr(path.size() - kExtension.size()), kExtension);
}

std::string directHlsOpen(std::string_view address) {
    return std::string(kDirectPrefix) + std::string(address);
}

std::optional<std::string> addressOfDirectHlsOpen(std::string_view open) {
    if (!open.starts_with(kDirectPrefix))
        return std::nullopt;
    return std::string(open.substr(kDirectPrefix.size()));
}

bool HlsChannels::opensDirectly(const std::string &address) const {
    return isHttp(address) && !m_notDirect.contains(address) &&
           (namesHlsPlaylist(address) || m_hls.contains(address));
}

void HlsChannels::answered(const std::string &address, bool asHls) {
    if (asHls) {
        remember(m_hls, address);
        m_notDirect.erase(address);
    } else {
        m_hls.erase(address);
        // Other names need no entry: once out of m_hls they already open the normal way.
        if (namesHlsPlaylist(address))
            remember(m_notDirect, address);
    }
}

void HlsChannels::directOpenFailed(const std::string &address) {
    // m_hls may still hold the address, but opensDirectly lets m_notDirect win until a load
    // answers as HLS.
    remember(m_notDirect, address);
}

void HlsChannels::remember(std::set<std::string> &set, const std::string &address) {
    // A full set is emptied before a new address goes in; one it already holds leaves it
    // untouched.
    if (set.size() >= kRemembered && !set.contains(address))
        set.clear();
    set.insert(address);
}

} // namespace zentavi
