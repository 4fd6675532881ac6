// What each load lets FFmpeg read and open, whatever the address.

#include "LoadOptions.h"
#include "AddressPolicy.h"
#include "PlaybackSource.h"
#include "ProxyEnvironment.h"
#include "TestCards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace zentavi {
namespace {

// "a=1,b=[x,y]" -> {a: {1}, b: {x, y}}, as libmpv reads a key-value list.
std::map<std::string, std::set<std::string>> lavfOptions(const std::vector<LoadOption> &options) {
    // Values from every demuxer-lavf-o option are merged. Sets drop order and repeats, so the
    // tests do not depend on how a list is sorted.
    std::map<std::string, std::set<std::string>> parsed;
    for (const LoadOption &option : options) {
        if (option.name != "demuxer-lavf-o")
            continue;
        const std::string &text = option.value;
        size_t i = 0;
        while (i < text.size()) {
            const size_t equals = text.find('=', i);
            const std::string key = text.substr(i, equals - i);
            size_t end;
            std::string value;
            if (text[equals + 1] == '[') {
                // `end` is one past the bracket, where a comma or the end of the text follows. In
                // "a=1,b=[x,y]" the second '=' is at 5 and the bracket closes at 10, so `end` is
                // 11 and the value is 3 characters from 7: "x,y".
                end = text.find(']', equals) + 1;
                value = text.substr(equals + 2, end - equals - 3);
            } else {
                // The last pair has no comma after it; find then gives npos, which is cut back to
                // the length of the text.
                end = std::min(text.find(',', equals), text.size());
                value = text.substr(equals + 1, end - equals - 1);
            }
            std::stringstream items(value);
            for (std::string item; std::getline(items, item, ',');)
                parsed[key].insert(item);
            i = end + 1;
        }
    }
    return parsed;
}

// A line's one source, as the player carries it to the load.
PlaybackSource sourceOf(const std::string &line, std::vector<RequestHeader> headers = {}) {
    // at() throws if the line yields no source, so a bad address fails the test instead of reading
    // past the end.
    PlaybackSource source = playbackSources(line).at(0);
    source.headers = std::move(headers);
    return source;
}

// Goes through the same parsing as a channel's line, not straight to the card.
PlaybackSource cardSource(const TestCard &card) {
    return sourceOf("testcard://" + std::string(card.name));
}

struct LoadCase {
    std::string address;
    bool datagrams; // udp sockets allowed
};

// GoogleTest prints a parameter with this, so a failed test shows its address.
std::ostream &operator<<(std::ostream &out, const LoadCase &c) {
    return out << c.address;
}

// Holds nothing; it only ties LoadCase to the tests below, so that each address runs as a test of
// its own.
class StreamLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(StreamLoad, OnlyMediaDemuxersAndNetworkProtocols) {
    const std::vector<LoadOption> options = loadOptionsFor(sourceOf(GetParam().address));
    EXPECT_NE(std::ranges::find(options, LoadOption{"demuxer", "lavf"}), options.end());
    const auto lavf = lavfOptions(options);
    // Stops here if a list is missing, since at() below would throw.
    ASSERT_TRUE(lavf.contains("format_whitelist"));
    ASSERT_TRUE(lavf.contains("protocol_whitelist"));
    const std::set<std::string> &formats = lavf.at("format_whitelist");
    const std::set<std::string> &protocols = lavf.at("protocol_whitelist");
    // Both lists are checked by samples, not as a whole: another media format may be added without
    // touching this test, but none of the refused names may appear.
    for (const char *format : {"hls", "mpegts", "mov", "matroska", "flv", "asf", "aac", "rtsp"})
        EXPECT_TRUE(formats.contains(format)) << format;
    for (const char *format : {"concat", "sdp", "image2", "lavfi", "ffmetadata", "dash", "hls,"})
        EXPECT_FALSE(formats.contains(format)) << format;
    for (const char *protocol : {"http", "https", "tls", "tcp", "crypto"})
        EXPECT_TRUE(protocols.contains(protocol)) << protocol;
    for (const char *protocol :
         {"file", "pipe", "fd", "concat", "subfile", "unix", "srt", "httpproxy"})
        EXPECT_FALSE(protocols.contains(protocol)) << protocol;
    EXPECT_EQ(protocols.contains("udp"), GetParam().datagrams);
    // The per-file list replaces the global one: the timeouts and RTSP's transport go with it.
    EXPECT_EQ(lavf.at("timeout"), std::set<std::string>{"10000000"});
    EXPECT_EQ(lavf.at("rtsp_transport"), std::set<std::string>{"tcp"});
    // With 0, FFmpeg's HLS reader does not insist that a segment's file extension fits its format.
    EXPECT_EQ(lavf.at("extension_picky"), std::set<std::string>{"0"});
    // HLS segments one after another on one connection: no open waits for a second one.
    EXPECT_EQ(lavf.at("http_multiple"), std::set<std::string>{"0"});
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, StreamLoad,
    testing::Values(LoadCase{"http://h/live.m3u8", false}, LoadCase{"https://h/a.ts", false},
                    LoadCase{"rtsp://h/cam", false}, LoadCase{"rtmp://h/app/key", false},
                    LoadCase{"mmsh://h/a", false}, LoadCase{"srt://h:9000", false},
                    LoadCase{"/srv/tv/news.mkv", false}, LoadCase{"file:///srv/tv/news.mkv", false},
                    LoadCase{"udp://@239.0.0.1:1234", true},
                    LoadCase{"rtp://@239.0.0.1:5004", true}));

TEST(ProxiedLoad, OnlyTheProxyProtocolIsAdded) {
    for (const char *address : {"http://h/live.m3u8", "udp://@239.0.0.1:1234"}) {
        auto plain = lavfOptions(loadOptionsFor(sourceOf(address), false));
        auto proxied = lavfOptions(loadOptionsFor(sourceOf(address), true));
        // erase() returns 1 only if httpproxy was in the list, and takes it out, so the comparison
        // that follows shows that nothing else differs.
        EXPECT_EQ(proxied.at("protocol_whitelist").erase("httpproxy"), 1u) << address;
        EXPECT_EQ(proxied, plain) << address;
    }
    // A test card stays without any protocol even when a proxy is configured.
    EXPECT_EQ(
        lavfOptions(loadOptionsFor(cardSource(testCards().front()), true)).at("protocol_whitelist"),
        std::set<std::string>{"none"});
}

TEST(ProxyEnvironment, ConfiguredByANonEmptyProxyVariableAndPassedOnWithItsExceptions) {
    struct Case {
        std::vector<const char *> environment;
        bool configured;
        std::vector<std::pair<std::string, std::string>> variables;
    };
    const Case cases[] = {
        {{"HOME=/home/a", "LANG=C"}, false, {}},
        {{"http_proxy=", "HTTPS_PROXY=", "no_proxy=localhost"}, false, {}},
        {{"ftp_proxy=http://p:3128", "all_proxy=socks5://p:1080", "proxy=x"}, false, {}},
        {{"http_proxy=http://p:3128"}, true, {{"http_proxy", "http://p:3128"}}},
        {{"HOME=/h", "HTTPS_PROXY=http://p:1", "NO_PROXY=.lan,10.0.0.0/8", "https_proxy="},
         true,
         {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", ".lan,10.0.0.0/8"}, {"https_proxy", ""}}},
        {{"no_proxy=*", "HTTP_PROXY=http://u:p@p:8080=x"},
         true,
         {{"no_proxy", "*"}, {"HTTP_PROXY", "http://u:p@p:8080=x"}}},
        {{"http_proxy"}, false, {}},
    };
    for (const Case &c : cases) {
        std::vector<const char *> environment = c.environment;
        // An environment block ends with a null pointer, which the table leaves out; the copy is
        // there to add it.
        environment.push_back(nullptr);
        const ProxyEnvironment proxy = proxyEnvironment(environment.data());
        SCOPED_TRACE(c.environment.front());
        EXPECT_EQ(proxy.configured, c.configured);
        EXPECT_EQ(proxy.variables, c.variables);
    }
    // No environment at all counts as one without a proxy.
    EXPECT_FALSE(proxyEnvironment(nullptr).configured);
}

// Takes out the two options that are not about headers and keeps the rest in order. An option
// nobody expected stays in and makes the comparison fail.
std::vector<LoadOption> headerOptions(const std::vector<LoadOption> &options) {
    std::vector<LoadOption> headers;
    for (const LoadOption &option : options)
        if (option.name != "demuxer" && option.name != "demuxer-lavf-o")
            headers.push_back(option);
    return headers;
}

TEST(HeaderLoad, ValuesGoToLibmpvAsTheyAreWhateverTheyStartOrEndWith) {
    // libmpv splits a list at commas, a backslash before one joins two items, and quotes and
    // brackets open a value: "-append" and plain string options take the text as it is.
    const std::string values[] = {"\\", "a\\",   "\\a", ",a,",    "\"a\"",
                                  "\"", "a\\,b", "[x",  "%3%abc", "\\,\""};
    for (const std::string &value : values) {
        // The same awkward value goes through all three kinds of header. The second Origin shows
        // that a repeated header is added to the list and does not replace the first.
        const std::vector<LoadOption> options = headerOptions(loadOptionsFor(sourceOf(
            "http://h/live.m3u8",
            {{"User-Agent", value}, {"Referer", value}, {"Origin", value}, {"Origin", "o"}})));
        const std::vector<LoadOption> expected = {
            {"user-agent", value},
            {"referrer", value},
            {"http-header-fields-append", "Origin: " + value},
            {"http-header-fields-append", "Origin: o"},
        };
        EXPECT_EQ(options, expected) << value;
    }
}

// Each Cookie header is split at semicolons, trimmed, and stripped of empty pieces: " a=1;b=x=y ;;
// c " gives a=1, b=x=y and c. Each piece becomes a line that ends with the address's own host, so
// "domain=evil.example" is just one more pair bound to h. The host keeps its port and its case,
// loses everything up to the last '@', and ends at the first '/', '?' or '#'.
TEST(HeaderLoad, CookiesGoOnlyToTheLinesOwnHostAndNeverAsAHeader) {
    struct Case {
        const char *address;
        std::vector<std::string> cookies; // the Cookie headers of the line
        const char *lines;                // FFmpeg's "cookies", or null for none
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/live.m3u8", {"a=1"}, "a=1; path=/; domain=127.0.0.1:8080"},
        {"HTTPS://user:p@ss@TV.Example.com/x/y.m3u8?k=v#f",
         {" a=1;b=x=y ;; c ", "d=\\,\""},
         "a=1; path=/; domain=TV.Example.com\nb=x=y; path=/; domain=TV.Example.com\n"
         "c; path=/; domain=TV.Example.com\nd=\\,\"; path=/; domain=TV.Example.com"},
        {"http://[::1]:81?x=1", {"s=1"}, "s=1; path=/; domain=[::1]:81"},
        {"http://h#a",
         {"s=1; domain=evil.example; path=/x"},
         "s=1; path=/; domain=h\ndomain=evil.example; path=/; domain=h\npath=/x; path=/; domain=h"},
        {"http://h/a.ts", {" ; "}, nullptr},
        {"rtmp://h/app/key", {"s=1"}, nullptr},
        {"/srv/tv/a.ts", {"s=1"}, nullptr},
    };
    for (const Case &c : cases) {
        std::vector<RequestHeader> headers;
        for (const std::string &cookie : c.cookies)
            headers.push_back({"Cookie", cookie});
        const std::vector<LoadOption> options =
            headerOptions(loadOptionsFor(sourceOf(c.address, headers)));
        std::vector<LoadOption> expected;
        if (c.lines)
            expected.push_back({"stream-lavf-o-append", std::string("cookies=") + c.lines});
        EXPECT_EQ(options, expected) << c.address;
    }
}

TEST(TestCardLoad, ReadsItsOwnGraphAndOpensNothing) {
    for (const TestCard &card : testCards()) {
        const auto lavf = lavfOptions(loadOptionsFor(cardSource(card)));
        // Compared as whole sets, unlike the samples for streams: one more format or protocol here
        // is a failure.
        EXPECT_EQ(lavf.at("format_whitelist"), std::set<std::string>{"lavfi"});
        EXPECT_EQ(lavf.at("protocol_whitelist"), std::set<std::string>{"none"});
    }
}

} // namespace
} // namespace zentavi
