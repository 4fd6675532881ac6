// The decoder core's own settings that depend on the machine.

#include "MpvOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace zentavi {
namespace {

// Collects the names between the brackets after protocol_whitelist=, so "[http,tls]" gives http
// and tls. As a set, neither order nor repeats matter when two lists are compared. Without the
// option the set is empty and the checks for the usual protocols fail.
std::set<std::string> streamProtocols(bool proxyConfigured) {
    const std::vector<MpvOption> options = decoderMpvOptions(proxyConfigured);
    const auto stream = std::ranges::find_if(
        options, [](const MpvOption &o) { return std::string_view(o.name) == "stream-lavf-o"; });
    if (stream == options.end())
        return {};
    const std::string_view value = stream->value;
    const std::size_t open = value.find("protocol_whitelist=[");
    const std::size_t start = value.find('[', open) + 1;
    std::stringstream items(std::string(value.substr(start, value.find(']', start) - start)));
    std::set<std::string> protocols;
    for (std::string item; std::getline(items, item, ',');)
        protocols.insert(item);
    return protocols;
}

TEST(DecoderMpvOptions, TheProxyProtocolOnlyWithAProxy) {
    std::set<std::string> plain = streamProtocols(false);
    std::set<std::string> proxied = streamProtocols(true);
    for (const char *protocol : {"http", "https", "tls", "tcp", "rtmp", "mmsh"})
        EXPECT_TRUE(plain.contains(protocol)) << protocol;
    EXPECT_FALSE(plain.contains("httpproxy"));
    // erase returns 1 only if the name was there. With it gone the sets must match, so httpproxy
    // is the only difference.
    EXPECT_EQ(proxied.erase("httpproxy"), 1u);
    EXPECT_EQ(proxied, plain);
    // The proxy may change an option's value but not the number of options.
    EXPECT_EQ(decoderMpvOptions(true).size(), decoderMpvOptions(false).size());
}

} // namespace
} // namespace zentavi
