#pragma once
// Where a decoder may connect, decided on the address it is about to reach (so a redirect, an
// HLS segment or key, or a name that resolves again later is judged by where it really goes).
//
// Public addresses are open. Loopback, private, link-local, carrier-grade NAT, unspecified,
// reserved and multicast addresses (TCP and UDP alike) are the user's own network: a stream reaches
// them only when its own line named that address, or a host that resolved to it when the player
// checked the line (a LAN IPTV gateway, a station on this machine). Name lookups reach the
// machine's name servers on port 53 and nothing else of them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr;

namespace zentavi {

// An IPv4 address is kept in its IPv4-mapped IPv6 form, so both families compare alike.
struct IpAddress {
    std::array<std::uint8_t, 16> bytes{};

    static IpAddress v4(std::uint32_t hostOrder);
    static std::optional<IpAddress> parse(std::string_view text);
    // An address embedding an IPv4 one (mapped, compatible, NAT64's well-known prefix) as that.
    IpAddress unwrapped() const;
    bool isV4() const;
    std::string text() const;

    friend bool operator==(const IpAddress &, const IpAddress &) = default;
};

struct Endpoint {
    IpAddress address;
    std::uint16_t port = 0;
};

// An AF_INET or AF_INET6 socket address; nothing for other families or short lengths.
std::optional<Endpoint> endpointFrom(const sockaddr *address, std::size_t length);

enum class Transport { Stream, Datagram };

enum class Reach {
    Public,
    Own, // the user's own machine or network (see above)
};

Reach reachOf(const IpAddress &address);

struct ConnectionScope {
    // What the channel's line named, and what its host names resolved to when checked.
    std::vector<IpAddress> lineAddresses;
    // The proxy the environment names, which every connection of a decoder then goes to.
    std::vector<IpAddress> proxyAddresses;
    // The name servers of /etc/resolv.conf.
    std::vector<IpAddress> nameServers;
    // Tests only: addresses that count as public (a "public" station on 127.0.0.2).
    std::vector<IpAddress> treatedAsPublic;
    // UDP ports the line names to receive on (udp://, rtp:// and its RTCP port).
    std::vector<std::uint16_t> receivePorts;
};

enum class Verdict { Allow, Refuse };

Verdict decideConnect(const Endpoint &target, Transport transport, const ConnectionScope &scope);

// Binding is receiving: only UDP, on a port the line names, at no address or one it names (a
// multicast group). A decoder never serves TCP.
Verdict decideBind(const Endpoint &local, Transport transport, const ConnectionScope &scope);

// The group a multicast join names (setsockopt's level, option and value), or nothing when the
// value is no join of that option.
std::optional<IpAddress> joinedGroup(int level, int option, const void *value, std::size_t length);

// A decoder joins only the group its line names.
Verdict decideJoin(const IpAddress &group, const ConnectionScope &scope);

// What a channel's address names: its host (an address, or a name the player resolves when the
// channel starts) and, for udp:// and rtp://, the ports it receives on.
struct LineReach {
    std::vector<IpAddress> addresses;
    std::vector<std::string> hostNames;
    std::vector<std::uint16_t> receivePorts;
};

LineReach lineReachOf(std::string_view address);

// The "nameserver" lines of a resolv.conf text.
std::vector<IpAddress> nameServersIn(std::string_view resolvConf);

} // namespace zentavi
