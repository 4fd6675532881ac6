// A channel's line as the sources the player tries: what the policy passes, as libmpv takes it.

#include "PlaybackSource.h"
#include "TestCards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentavi {

void PrintTo(const PlaybackSource &s, std::ostream *out) {
    *out << '{' << s.address << ' ' << static_cast<int>(s.kind) << ' ' << s.scheme << ' ' << s.path
         << ' ' << s.headers.size() << '}';
}

namespace {

TEST(PlaybackSources, WhatThePolicyPassesAsLibmpvTakesIt) {
    using enum AddressKind;
    const std::vector<PlaybackSource> expected = {
        {"https://a/x.m3u8", Network, "https", "", {{"Referer", "http://r/"}}},
        // A file's headers would go nowhere.
        {"file:///srv/tv/a%20b.ts", LocalFile, "", "/srv/tv/a b.ts", {}},
        {std::string(*testCardSource("bars")), TestCard, "testcard", "", {}},
    };
    EXPECT_EQ(playbackSources("HTTPS://a/x.m3u8|Referer=http://r/"
                              "#rtmp://b/y|User-Agent=x%0d"
                              "#file:///srv/tv/a%20b.ts|User-Agent=u"
                              "#testcard://bars"
                              "#udp://@:1?localport=9"),
              expected);
}

} // namespace
} // namespace zentavi
