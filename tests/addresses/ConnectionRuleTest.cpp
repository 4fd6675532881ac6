#include "ConnectionRule.h"

#include <gtest/gtest.h>

#include <cstring>

#include <netinet/in.h>

namespace zentavi {
namespace {

IpAddress ip(const char *text) {
    const std::optional<IpAddress> address = IpAddress::parse(text);
    EXPECT_TRUE(address) << text;
    return address.value_or(IpAddress{});
}

struct ConnectCase {
    const char *target;
    std::uint16_t port;
    Transport transport;
    std::vector<const char *> line; // what the line named or resolved to
    Verdict expected;
};

TEST(ConnectionRule, OwnNetworksOnlyWhenTheLineNamedThem) {
    const auto tcp = Transport::Stream;
    const auto udp = Transport::Datagram;
    const ConnectCase cases[] = {
        // Public stations and whatever they redirect to on the internet.
        {"203.0.113.7", 80, tcp, {}, Verdict::Allow},
        {"2001:db8::7", 443, tcp, {}, Verdict::Allow},
        {"8.8.8.8", 53, udp, {}, Verdict::Allow},
        {"100.63.255.255", 80, tcp, {}, Verdict::Allow},
        {"172.32.0.1", 80, tcp, {}, Verdict::Allow},
        // Reached from a public line: refused, in every spelling.
        {"127.0.0.1", 8080, tcp, {"203.0.113.7"}, Verdict::Refuse},
        {"127.8.9.10", 80, tcp, {}, Verdict::Refuse},
        {"::1", 80, tcp, {}, Verdict::Refuse},
        {"::ffff:127.0.0.1", 80, tcp, {}, Verdict::Refuse},
        {"::ffff:7f00:1", 80, tcp, {}, Verdict::Refuse},
        {"::127.0.0.1", 80, tcp, {}, Verdict::Refuse},
        {"64:ff9b::192.168.1.1", 80, tcp, {}, Verdict::Refuse},
        {"10.1.2.3", 80, tcp, {}, Verdict::Refuse},
        {"172.16.0.1", 80, tcp, {}, Verdict::Refuse},
        {"172.31.255.255", 80, tcp, {}, Verdict::Refuse},
        {"192.168.1.1", 80, tcp, {}, Verdict::Refuse},
        {"169.254.169.254", 80, tcp, {}, Verdict::Refuse},
        {"100.64.0.1", 80, tcp, {}, Verdict::Refuse},
        {"100.127.255.255", 80, tcp, {}, Verdict::Refuse},
        {"0.0.0.0", 80, tcp, {}, Verdict::Refuse},
        {"::", 80, tcp, {}, Verdict::Refuse},
        {"fd12:3456::1", 80, tcp, {}, Verdict::Refuse},
        {"fe80::1", 80, tcp, {}, Verdict::Refuse},
        {"239.255.255.250", 1900, udp, {}, Verdict::Refuse},
        {"224.0.0.1", 80, tcp, {}, Verdict::Refuse},
        {"ff02::1", 80, udp, {}, Verdict::Refuse},
        {"255.255.255.255", 9, udp, {}, Verdict::Refuse},
        // Named by the line (or its host resolved to it): a LAN gateway, a local station, on
        // any port of that address, however the connect spells it.
        {"192.168.1.1", 4022, tcp, {"192.168.1.1"}, Verdict::Allow},
        {"127.0.0.1", 9999, tcp, {"127.0.0.1"}, Verdict::Allow},
        {"::ffff:127.0.0.1", 80, tcp, {"127.0.0.1"}, Verdict::Allow},
        {"127.0.0.1", 80, tcp, {"::ffff:127.0.0.1"}, Verdict::Allow},
        {"::1", 80, tcp, {"::1"}, Verdict::Allow},
        {"239.1.1.1", 5000, udp, {"239.1.1.1"}, Verdict::Allow},
        // ...and nothing next to it.
        {"127.0.0.2", 80, tcp, {"127.0.0.1"}, Verdict::Refuse},
        {"192.168.1.2", 80, tcp, {"192.168.1.1"}, Verdict::Refuse},
    };
    for (const ConnectCase &c : cases) {
        ConnectionScope scope;
        for (const char *named : c.line)
            scope.lineAddresses.push_back(ip(named));
        EXPECT_EQ(decideConnect({ip(c.target), c.port}, c.transport, scope), c.expected)
            << c.target << " port " << c.port;
    }
}

TEST(ConnectionRule, NameServersAnswerLookupsOnly) {
    ConnectionScope scope;
    scope.nameServers = nameServersIn("# generated\nsearch example\nnameserver 127.0.0.53\n"
                                      "nameserver\tfe80::1%eth0\nnameserver 10.0.0.1 # router\n"
                                      "nameservers 10.9.9.9\noptions edns0\n");
    ASSERT_EQ(scope.nameServers.size(), 3U);
    EXPECT_EQ(scope.nameServers[2].text(), "10.0.0.1");
    for (auto transport : {Transport::Datagram, Transport::Stream}) {
        EXPECT_EQ(decideConnect({ip("127.0.0.53"), 53}, transport, scope), Verdict::Allow);
        EXPECT_EQ(decideConnect({ip("fe80::1"), 53}, transport, scope), Verdict::Allow);
        EXPECT_EQ(decideConnect({ip("10.0.0.1"), 53}, transport, scope), Verdict::Allow);
    }
    // The router's admin page is no name server; nor is another loopback port, even on a line
    // that named the resolver's address.
    EXPECT_EQ(decideConnect({ip("10.0.0.1"), 80}, Transport::Stream, scope), Verdict::Refuse);
    scope.lineAddresses = {ip("127.0.0.53")};
    EXPECT_EQ(decideConnect({ip("127.0.0.53"), 80}, Transport::Stream, scope), Verdict::Refuse);
    EXPECT_EQ(decideConnect({ip("127.0.0.1"), 53}, Transport::Datagram, {}), Verdict::Refuse);
}

TEST(ConnectionRule, TheEnvironmentsProxyIsReachedForEveryChannel) {
    ConnectionScope scope;
    scope.proxyAddresses = {ip("192.168.1.5")};
    scope.lineAddresses = {ip("203.0.113.7")};
    EXPECT_EQ(decideConnect({ip("192.168.1.5"), 3128}, Transport::Stream, scope), Verdict::Allow);
    EXPECT_EQ(decideConnect({ip("192.168.1.6"), 3128}, Transport::Stream, scope), Verdict::Refuse);
}

TEST(ConnectionRule, TestsMayDeclareALoopbackAddressPublic) {
    ConnectionScope scope;
    scope.treatedAsPublic = {ip("127.0.0.2")};
    scope.lineAddresses = {ip("127.0.0.2")};
    EXPECT_EQ(decideConnect({ip("127.0.0.2"), 80}, Transport::Stream, scope), Verdict::Allow);
    EXPECT_EQ(decideConnect({ip("127.0.0.1"), 80}, Transport::Stream, scope), Verdict::Refuse);
}

TEST(ConnectionRule, BindingReceivesOnlyWhatTheLineNames) {
    ConnectionScope scope;
    scope.lineAddresses = {ip("239.1.1.1")};
    scope.receivePorts = {5000, 5001};
    const auto udp = Transport::Datagram;
    EXPECT_EQ(decideBind({ip("0.0.0.0"), 5000}, udp, scope), Verdict::Allow);
    EXPECT_EQ(decideBind({ip("::"), 5001}, udp, scope), Verdict::Allow);
    EXPECT_EQ(decideBind({ip("239.1.1.1"), 5000}, udp, scope), Verdict::Allow);
    EXPECT_EQ(decideBind({ip("0.0.0.0"), 5002}, udp, scope), Verdict::Refuse);
    EXPECT_EQ(decideBind({ip("127.0.0.1"), 5000}, udp, scope), Verdict::Refuse);
    EXPECT_EQ(decideBind({ip("0.0.0.0"), 0}, udp, scope), Verdict::Refuse);
    EXPECT_EQ(decideBind({ip("0.0.0.0"), 5000}, Transport::Stream, scope), Verdict::Refuse);
}

TEST(ConnectionRule, MulticastJoinsOnlyOfTheLinesGroup) {
    ConnectionScope scope;
    scope.lineAddresses = {ip("239.1.1.1"), ip("ff15::1")};
    ip_mreq v4{};
    v4.imr_multiaddr.s_addr = htonl(0xef010101); // 239.1.1.1
    ip_mreq_source source{};
    source.imr_multiaddr.s_addr = htonl(0xeffffffa); // 239.255.255.250, SSDP
    source.imr_sourceaddr.s_addr = htonl(0xef010101);
    group_req v6{};
    auto *v6group = reinterpret_cast<sockaddr_in6 *>(&v6.gr_group);
    v6group->sin6_family = AF_INET6;
    std::memcpy(&v6group->sin6_addr, ip("ff15::1").bytes.data(), 16);

    const auto join = [&](int level, int option, const void *value, std::size_t length) {
        const std::optional<IpAddress> group = joinedGroup(level, option, value, length);
        return group ? decideJoin(*group, scope) : Verdict::Refuse;
    };
    EXPECT_EQ(join(IPPROTO_IP, IP_ADD_MEMBERSHIP, &v4, sizeof v4), Verdict::Allow);
    EXPECT_EQ(join(IPPROTO_IP, IP_ADD_SOURCE_MEMBERSHIP, &source, sizeof source), Verdict::Refuse)
        << "the group, not the source, is what is joined";
    EXPECT_EQ(join(IPPROTO_IPV6, MCAST_JOIN_GROUP, &v6, sizeof v6), Verdict::Allow);
    EXPECT_EQ(join(IPPROTO_IP, IP_ADD_MEMBERSHIP, &v4, sizeof v4 - 1), Verdict::Refuse);
    EXPECT_FALSE(joinedGroup(IPPROTO_IP, IP_MULTICAST_TTL, &v4, sizeof v4));
}

TEST(ConnectionRule, WhatALineNames) {
    struct Case {
        const char *address;
        std::vector<const char *> addresses;
        std::vector<std::string> names;
        std::vector<std::uint16_t> ports;
    };
    const Case cases[] = {
        {"http://192.168.1.1:4022/udp/239.1.1.1:5000", {"192.168.1.1"}, {}, {}},
        {"https://user:pw@Live.Example.com:8443/a.m3u8?x=1@y", {}, {"Live.Example.com"}, {}},
        {"http://[::1]:8080/live", {"::1"}, {}, {}},
        {"rtmp://[fe80::1]/app", {"fe80::1"}, {}, {}},
        {"udp://@239.0.0.1:1234", {"239.0.0.1"}, {}, {1234}},
        {"UDP://@:5000", {}, {}, {5000}},
        {"rtp://239.2.2.2:6000", {"239.2.2.2"}, {}, {6000, 6001}},
        {"rtp://239.2.2.2:99999", {"239.2.2.2"}, {}, {}},
        {"/media/tv.ts", {}, {}, {}},
    };
    for (const Case &c : cases) {
        const LineReach reach = lineReachOf(c.address);
        std::vector<IpAddress> expected;
        for (const char *a : c.addresses)
            expected.push_back(ip(a));
        EXPECT_EQ(reach.addresses, expected) << c.address;
        EXPECT_EQ(reach.hostNames, c.names) << c.address;
        EXPECT_EQ(reach.receivePorts, c.ports) << c.address;
    }
}

TEST(ConnectionRule, SocketAddressesOfBothFamilies) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(8080);
    v4.sin_addr.s_addr = htonl(0x7f000001);
    const std::optional<Endpoint> a = endpointFrom(reinterpret_cast<sockaddr *>(&v4), sizeof v4);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->address, ip("127.0.0.1"));
    EXPECT_EQ(a->port, 8080);
    EXPECT_FALSE(endpointFrom(reinterpret_cast<sockaddr *>(&v4), sizeof v4 - 1));
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(53);
    v6.sin6_addr = in6addr_loopback;
    const std::optional<Endpoint> b = endpointFrom(reinterpret_cast<sockaddr *>(&v6), sizeof v6);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->address.text(), "::1");
    sockaddr local{};
    local.sa_family = AF_UNIX;
    EXPECT_FALSE(endpointFrom(&local, sizeof local));
}

} // namespace
} // namespace zentavi
