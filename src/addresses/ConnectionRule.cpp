/*
 * Decides what a socket may do: where it may connect, what it may bind and which multicast group
 * it may join. Both address families are held as 16 bytes, IPv4 in its mapped form, so one range
 * table and one comparison serve them all. endpointFrom and joinedGroup turn raw socket arguments
 * into such values, lineReachOf and nameServersIn draw addresses and ports out of text, and the
 * decide functions weigh a target against a ConnectionScope. No state is kept and no name is
 * looked up: lineReachOf hands host names back as text.
 */
#include "ConnectionRule.h"

#include "AsciiCase.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace zentavi {

namespace {

constexpr std::uint16_t kNameServerPort = 53;

struct Range {
    std::array<std::uint8_t, 16> prefix;
    int bits;
};

bool inRange(const IpAddress &address, const Range &range) {
    const int whole = range.bits / 8;
    if (!std::equal(range.prefix.begin(), range.prefix.begin() + whole, address.bytes.begin()))
        return false;
    const int rest = range.bits % 8;
    // For 128 bits, whole is 16, one past the last byte, so this return has to come before the
    // indexing below.
    if (rest == 0)
        return true;
    const auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
    return (address.bytes[whole] & mask) == (range.prefix[whole] & mask);
}

constexpr std::array<std::uint8_t, 16> v4Prefix(std::uint8_t a, std::uint8_t b = 0) {
    return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, a, b, 0, 0};
}

// The user's own machine and networks (IPv4 ones in their mapped form).
const Range kOwnRanges[] = {
    {v4Prefix(0), 96 + 8},         // "this network", the unspecified address
    {v4Prefix(10), 96 + 8},        // private
    {v4Prefix(100, 64), 96 + 10},  // carrier-grade NAT
    {v4Prefix(127), 96 + 8},       // loopback
    {v4Prefix(169, 254), 96 + 16}, // link-local
    {v4Prefix(172, 16), 96 + 12},  // private
    {v4Prefix(192, 168), 96 + 16}, // private
    {v4Prefix(224), 96 + 4},       // multicast: the local network's devices answer it
    {v4Prefix(240), 96 + 4},       // reserved, and the broadcast address
    {{}, 128},                     // ::
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128}, // ::1
    {{0xfc}, 7},                                             // unique local
    {{0xfe, 0x80}, 10},                                      // link-local
    {{0xfe, 0xc0}, 10}, // site-local, deprecated but routed by some
    {{0xff}, 8},        // multicast
};

bool contains(const std::vector<IpAddress> &addresses, const IpAddress &address) {
    const IpAddress wanted = address.unwrapped();
    return std::any_of(addresses.begin(), addresses.end(),
                       [&](const IpAddress &a) { return a.unwrapped() == wanted; });
}

} // namespace

// Takes the number in host order, so callers apply ntohl first: 0xC0A80101 becomes
// ::ffff:192.168.1.1.
IpAddress IpAddress::v4(std::uint32_t hostOrder) {
    IpAddress address;
    address.bytes[10] = address.bytes[11] = 0xff;
    for (int i = 0; i < 4; ++i)
        address.bytes[12 + i] = static_cast<std::uint8_t>(hostOrder >> (24 - 8 * i));
    return address;
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN)
        return std::nullopt;
    // inet_pton needs a terminated string, which a view does not promise.
    const std::string copy(text);
    in_addr v4{};
    if (::inet_pton(AF_INET, copy.c_str(), &v4) == 1)
        return IpAddress::v4(ntohl(v4.s_addr));
    IpAddress address;
    if (::inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1)
        return address;
    return std::nullopt;
}

bool IpAddress::isV4() const {
    return std::all_of(bytes.begin(), bytes.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
           bytes[10] == 0xff && bytes[11] == 0xff;
}

IpAddress IpAddress::unwrapped() const {
    const auto zeros = [this](int from, int to) {
        return std::all_of(bytes.begin() + from, bytes.begin() + to,
                           [](std::uint8_t b) { return b == 0; });
    };
    static constexpr std::uint8_t kNat64[] = {0x00, 0x64, 0xff, 0x9b};
    const bool compatible = zeros(0, 12) && !zeros(12, 15); // ::a.b.c.d, not :: or ::1
    const bool nat64 =
        std::equal(std::begin(kNat64), std::end(kNat64), bytes.begin()) && zeros(4, 12);
    if (!compatible && !nat64)
        return *this;
    IpAddress address;
    address.bytes[10] = address.bytes[11] = 0xff;
    std::copy(bytes.begin() + 12, bytes.end(), address.bytes.begin() + 12);
    return address;
}

std::string IpAddress::text() const {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (isV4())
        ::inet_ntop(AF_INET, bytes.data() + 12, buffer, sizeof buffer);
    else
        ::inet_ntop(AF_INET6, bytes.data(), buffer, sizeof buffer);
    return buffer;
}

// The length is checked against the structure of the family before anything is read from it, and
// the bytes are copied out because the pointer may not be aligned for that structure. Other
// families and short lengths give nullopt.
std::optional<Endpoint> endpointFrom(const sockaddr *address, std::size_t length) {
    if (!address || length < sizeof(sa_family_t))
        return std::nullopt;
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in v4{};
        std::memcpy(&v4, address, sizeof v4);
        return Endpoint{IpAddress::v4(ntohl(v4.sin_addr.s_addr)), ntohs(v4.sin_port)};
    }
    if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, address, sizeof v6);
        Endpoint endpoint;
        std::memcpy(endpoint.address.bytes.data(), &v6.sin6_addr, 16);
        endpoint.port = ntohs(v6.sin6_port);
        return endpoint;
    }
    return std::nullopt;
}

Reach reachOf(const IpAddress &address) {
    const IpAddress plain = address.unwrapped();
    for (const Range &range : kOwnRanges)
        if (inRange(plain, range))
            return Reach::Own;
    return Reach::Public;
}

// Both transports are judged alike: multicast and the LAN answer UDP as readily as TCP.
Verdict decideConnect(const Endpoint &target, Transport, const ConnectionScope &scope) {
    // This test comes first, so a name server that is also public or one of the line's addresses
    // is still held to port 53.
    if (contains(scope.nameServers, target.address))
        // A name server is reached for lookups only, whatever else it serves.
        return target.port == kNameServerPort ? Verdict::Allow : Verdict::Refuse;
    // What is left after this is an address in the user's own ranges, which needs an explicit
    // entry in the scope; the port plays no part.
    if (contains(scope.treatedAsPublic, target.address) || reachOf(target.address) == Reach::Public)
        return Verdict::Allow;
    return contains(scope.lineAddresses, target.address) ||
                   contains(scope.proxyAddresses, target.address)
               ? Verdict::Allow
               : Verdict::Refuse;
}

Verdict decideBind(const Endpoint &local, Transport transport, const ConnectionScope &scope) {
    // Port 0, which asks the system to pick one, is refused like any other port missing from the
    // list.
    if (transport != Transport::Datagram ||
        std::find(scope.receivePorts.begin(), scope.receivePorts.end(), local.port) ==
            scope.receivePorts.end())
        return Verdict::Refuse;
    const IpAddress plain = local.address.unwrapped();
    const bool anyAddress = plain == IpAddress::v4(0) || plain == IpAddress{};
    return anyAddress || contains(scope.lineAddresses, plain) ? Verdict::Allow : Verdict::Refuse;
}

// Reads the group out of a setsockopt call that joins one. Other options give nullopt, and so does
// a value shorter than its structure.
std::optional<IpAddress> joinedGroup(int level, int option, const void *value, std::size_t length) {
    const auto *bytes = static_cast<const std::uint8_t *>(value);
    if (level == IPPROTO_IP &&
        (option == IP_ADD_MEMBERSHIP || option == IP_ADD_SOURCE_MEMBERSHIP)) {
        // ip_mreq, ip_mreqn and ip_mreq_source all open with the group.
        if (length < sizeof(ip_mreq))
            return std::nullopt;
        in_addr group{};
        std::memcpy(&group,
                    bytes + (option == IP_ADD_MEMBERSHIP ? offsetof(ip_mreq, imr_multiaddr)
                                                         : offsetof(ip_mreq_source, imr_multiaddr)),
                    sizeof group);
        return IpAddress::v4(ntohl(group.s_addr));
    }
    if (level == IPPROTO_IPV6 && option == IPV6_ADD_MEMBERSHIP) {
        if (length < sizeof(ipv6_mreq))
            return std::nullopt;
        IpAddress group;
        std::memcpy(group.bytes.data(), bytes + offsetof(ipv6_mreq, ipv6mr_multiaddr), 16);
        return group;
    }
    if ((level == IPPROTO_IP || level == IPPROTO_IPV6) &&
        (option == MCAST_JOIN_GROUP || option == MCAST_JOIN_SOURCE_GROUP)) {
        const std::size_t at = option == MCAST_JOIN_GROUP ? offsetof(group_req, gr_group)
                                                          : offsetof(group_source_req, gsr_group);
        const std::size_t whole =
            option == MCAST_JOIN_GROUP ? sizeof(group_req) : sizeof(group_source_req);
        if (length < whole)
            return std::nullopt;
        sockaddr_storage group{};
        // The group is a whole sockaddr_storage inside the request, so endpointFrom can read
        // either family from the copy; its port is ignored.
        std::memcpy(&group, bytes + at, sizeof group);
        const std::optional<Endpoint> endpoint =
            endpointFrom(reinterpret_cast<const sockaddr *>(&group), sizeof group);
        return endpoint ? std::optional(endpoint->address) : std::nullopt;
    }
    return std::nullopt;
}

// The range of the group does not matter here: even a public-looking one must be among the line's
// addresses.
Verdict decideJoin(const IpAddress &group, const ConnectionScope &scope) {
    return contains(scope.lineAddresses, group) ? Verdict::Allow : Verdict::Refuse;
}

LineReach lineReachOf(std::string_view address) {
    LineReach reach;
    const std::size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos)
        return reach;
    const std::string scheme = asciiLower(address.substr(0, schemeEnd));
    std::string_view authority = address.substr(schemeEnd + 3);
    // Cutting at the first of these keeps an '@' or ':' in the path or query from being read as
    // part of the host.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority, port;
    // Brackets shield the colons of an IPv6 address: "[fe80::1]:1234" gives the host "fe80::1" and
    // the port "1234".
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return reach;
        host = authority.substr(1, close - 1);
        if (authority.size() > close + 1 && authority[close + 1] == ':')
            port = authority.substr(close + 2);
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    // A literal goes in as an address and anything else as a name, still to be resolved by the
    // caller.
    if (const std::optional<IpAddress> literal = IpAddress::parse(host))
        reach.addresses.push_back(*literal);
    else if (!host.empty())
        reach.hostNames.emplace_back(host);
    unsigned number = 0;
    // Five digits at most keep the sum within 99999, so it cannot overflow. A missing or malformed
    // port leaves 0, which adds no receive port but does not discard the host.
    const bool numeric =
        !port.empty() && port.size() <= 5 &&
        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    for (char c : numeric ? port : std::string_view())
        number = number * 10 + static_cast<unsigned>(c - '0');
    if (number > 0 && number <= 0xffff && (scheme == "udp" || scheme == "rtp")) {
        reach.receivePorts.push_back(static_cast<std::uint16_t>(number));
        // RTP's control packets come one port up.
        if (scheme == "rtp" && number < 0xffff)
            reach.receivePorts.push_back(static_cast<std::uint16_t>(number + 1));
    }
    return reach;
}

std::vector<IpAddress> nameServersIn(std::string_view resolvConf) {
    std::vector<IpAddress> servers;
    while (!resolvConf.empty()) {
        const std::size_t end = std::min(resolvConf.find('\n'), resolvConf.size());
        std::string_view line = resolvConf.substr(0, end);
        // The text shrinks before any continue, so a skipped line cannot stall the loop; min
        // covers a last line without a newline.
        resolvConf.remove_prefix(std::min(end + 1, resolvConf.size()));
        constexpr std::string_view kKeyword = "nameserver";
        if (!line.starts_with(kKeyword))
            continue;
        line.remove_prefix(kKeyword.size());
        const std::size_t start = line.find_first_not_of(" \t");
        // A start of 0 means that the word goes on, as in "nameservers", and npos that nothing
        // follows the keyword.
        if (start == std::string_view::npos || start == 0)
            continue;
        line.remove_prefix(start);
        // Stopping at '\r' copes with CRLF line ends, and '#' or ';' drops a comment written right
        // after the address.
        line = line.substr(0, line.find_first_of(" \t\r#;"));
        // A link-local server may carry its interface ("fe80::1%eth0").
        line = line.substr(0, line.find('%'));
        // An entry that is not a literal address is passed over, and the servers after it are
        // still read.
        if (const std::optional<IpAddress> server = IpAddress::parse(line))
            servers.push_back(*server);
    }
    return servers;
}

} // namespace zentavi
