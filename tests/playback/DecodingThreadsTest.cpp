// How many threads decode a channel's picture, by the size it had when it last played.

#include "DecodingThreads.h"

#include <gtest/gtest.h>

namespace zentavi {
namespace {

TEST(DecodingThreads, OneForSmallPicturesTheDefaultForBigOnesAndUnknownOnes) {
    struct Case {
        long long pixels;
        unsigned cores;
        int threads;
    };
    const Case cases[] = {
        {0, 2, 0},
        {720LL * 576, 2, 1},
        {1280LL * 720, 2, 1},
        {1280LL * 720, 8, 1},
        {1920LL * 1080, 2, 0},
        {3840LL * 2160, 2, 0},
        {1280LL * 720, 1, 0},
        {1280LL * 720, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodingThreadsFor(c.pixels, c.cores), c.threads) << c.pixels << " " << c.cores;

    ChannelPictureSizes sizes;
    EXPECT_EQ(sizes.pixelsOf("http://h/a.ts"), 0);
    sizes.remember("http://h/a.ts", 1280LL * 720);
    sizes.remember("http://h/a.ts", 0); // the picture going away is no new size
    EXPECT_EQ(sizes.pixelsOf("http://h/a.ts"), 1280LL * 720);
    sizes.remember("http://h/a.ts", 1920LL * 1080);
    EXPECT_EQ(sizes.pixelsOf("http://h/a.ts"), 1920LL * 1080);
    EXPECT_EQ(sizes.pixelsOf("http://h/b.ts"), 0);
}

} // namespace
} // namespace zentavi
