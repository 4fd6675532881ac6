#pragma once
// Live HLS opened by FFmpeg's HLS demuxer directly. Otherwise libmpv's stream layer connects and
// fetches the playlist only to see that it is HLS and hand the address to FFmpeg, which connects
// and fetches it again: two round trips of every zap, felt with every far-away station.
//
// The direct form ("av://hls:<address>") is built here from an address the policy passed, and is
// never taken from a list: the address policy refuses "av://". It carries the same per-load
// options (whitelists, timeouts, request headers) as a normal open.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zentavi {

// Whether an http(s) address names an HLS playlist by its path: it ends in ".m3u8" (any case;
// the query and fragment aside).
bool namesHlsPlaylist(std::string_view address);

// The direct form of an address, and the address a direct form was made of (nothing for any
// other text).
std::string directHlsOpen(std::string_view address);
std::optional<std::string> addressOfDirectHlsOpen(std::string_view open);

// What this run has learnt of the channels' addresses: which answered as HLS (whatever their
// names), and which name a playlist but could not be opened as one (a plain stream behind a
// ".m3u8" name): those go the normal way from then on.
class HlsChannels {
  public:
    bool opensDirectly(const std::string &address) const;
    // What a load of the address turned out to be, once it played.
    void answered(const std::string &address, bool asHls);
    // A direct open of the address failed before anything played.
    void directOpenFailed(const std::string &address);

  private:
    // A long run zaps through many addresses: the memory is bounded, and starting it over only
    // costs the first zap of each channel its round trips again.
    static constexpr std::size_t kRemembered = 1024;
    static void remember(std::set<std::string> &set, const std::string &address);

    std::set<std::string> m_hls;
    std::set<std::string> m_notDirect;
};

} // namespace zentavi
