// The watch that ends a decoder growing without end, on the reports it sends.

#include "ResourceWatch.h"

#include <gtest/gtest.h>

namespace zentavi {
namespace {

TEST(ExceedsBounds, GrowthAndCeiling) {
    constexpr std::size_t MiB = 1 << 20;
    const ResourceBounds bounds{
        .memoryGrowth = 100 * MiB, .memoryCeiling = 1000 * MiB, .descriptorGrowth = 10};
    const ResourceUse base{300 * MiB, 20};
    EXPECT_FALSE(exceedsBounds({400 * MiB, 30}, base, bounds));
    EXPECT_TRUE(exceedsBounds({401 * MiB, 30}, base, bounds));
    EXPECT_TRUE(exceedsBounds({300 * MiB, 31}, base, bounds));
    // Near the ceiling the growth allowed shrinks, but never below a quarter of it.
    EXPECT_TRUE(exceedsBounds({1001 * MiB, 20}, {950 * MiB, 20}, bounds));
    EXPECT_FALSE(exceedsBounds({1224 * MiB, 20}, {1200 * MiB, 20}, bounds));
    EXPECT_TRUE(exceedsBounds({1226 * MiB, 20}, {1200 * MiB, 20}, bounds));
}

TEST(ResourceWatch, ReportsOnceWhenALoadGrowsPastItsBoundsAndNotAfterItStopped) {
    constexpr std::size_t MiB = 1 << 20;
    ResourceWatch watch({.memoryGrowth = 64 * MiB, .memoryCeiling = 0, .descriptorGrowth = 16});
    EXPECT_FALSE(watch.sample({900 * MiB, 400})) << "nothing loaded: nothing watched";

    // The first report of a load is its baseline, whatever it says.
    watch.loadStarting();
    EXPECT_FALSE(watch.sample({300 * MiB, 20}));
    EXPECT_FALSE(watch.sample({364 * MiB, 36}));
    EXPECT_TRUE(watch.sample({365 * MiB, 20}));
    EXPECT_FALSE(watch.sample({900 * MiB, 20})) << "once per load";

    // Descriptors, from a fresh baseline.
    watch.loadStarting();
    EXPECT_FALSE(watch.sample({900 * MiB, 20}));
    EXPECT_TRUE(watch.sample({900 * MiB, 37}));

    watch.loadStarting();
    watch.stopWatching();
    EXPECT_FALSE(watch.sample({9000 * MiB, 9000}));
}

} // namespace
} // namespace zentavi
